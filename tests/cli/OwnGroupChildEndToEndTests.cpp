// A run whose child moves into a process group of its own, against the real application
// under an X server: stopping the run from the command line, closing its project from the
// window and ending the application by a signal each end the child too, which the signals
// to the run's own group never reach.
#include "AppUnderTest.h"
#include "support/ProcessState.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

// perl leaves npm's group (as task runners do for the servers they start), notes its pid
// and sleeps; it keeps the default answer to every signal.
const std::string kOwnGroup = R"({
  "name": "ownpgid",
  "scripts": {
    "ownpgid": "perl -e 'setpgrp(0, 0); open(my $f, \">\", \"perl.pid\"); print $f $$; close $f; print \"ready\\n\"; sleep 801'"
  }
})";
const std::string kIdle = R"({"name": "idle", "scripts": {"nap": "sleep 1"}})";

constexpr auto kShowBound = 180s;

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class OwnGroupChild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
        folder = app.makeProject("ownpgid", kOwnGroup);
    }

    // Opens the project by running its script through the command line, and waits until
    // perl runs in a group of its own.
    void startRun() {
        auto command = app.start({"run", "ownpgid", "--until", "ready"}, folder);
        ASSERT_TRUE(app.answerOpenQuestion("Return"));
        ASSERT_TRUE(command->waitFor(120s));
        ASSERT_EQ(command->result().status, 0) << command->result().standardError;
        application = app.applicationPid();
        ASSERT_TRUE(application);
        std::ifstream(folder + "/perl.pid") >> perl;
        ASSERT_GT(perl, 0);
        ASSERT_TRUE(isLiveProcess(perl));
        ASSERT_EQ(::getpgid(perl), perl) << "perl did not leave the run's group";
    }

    AppUnderTest app;
    std::string folder;
    std::optional<pid_t> application;
    pid_t perl = 0;
};

} // namespace

TEST_F(OwnGroupChild, StopSaysStoppedOnlyOnceTheChildHasEnded) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    const auto stopped = app.run({"stop", "ownpgid"}, folder);
    EXPECT_EQ(stopped.status, 0) << stopped.standardError;
    EXPECT_EQ(firstLine(stopped.standardOutput), "ownpgid in ownpgid: stopped");
    // No waiting here: "stopped" is said once every process of the run has ended.
    EXPECT_FALSE(isLiveProcess(perl)) << "the run was reported stopped while perl ran on";
    EXPECT_TRUE(app.waitUntilEnded(perl, 30s));
}

TEST_F(OwnGroupChild, ClosingTheProjectEndsTheChild) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    // With a second project open, Ctrl+W closes the project in front, asking first.
    const std::string other = app.makeProject("idle", kIdle);
    auto open = app.start({"open"}, other);
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(open->waitFor(120s));
    ASSERT_EQ(open->result().status, 0) << open->result().standardError;
    ASSERT_TRUE(app.waitForMainWindow(true, kShowBound));
    const auto window = app.mainWindow();
    ASSERT_TRUE(window);
    const auto inFront = [&] {
        return app.run({"status"}, folder).standardOutput.find("(npm, in front)\n  ownpgid ");
    };
    ASSERT_NE(inFront(), std::string::npos) << "the run's project is not in front";

    app.typeKeys(*window, "ctrl+w");
    ASSERT_TRUE(app.waitForQuestion(kShowBound)) << "closing a running project asked nothing";
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    EXPECT_TRUE(app.waitUntilEnded(perl, 30s)) << "perl outlived its closed project";
    EXPECT_EQ(app.run({"status"}, folder).standardOutput.find("ownpgid — "), std::string::npos);
}

TEST_F(OwnGroupChild, TerminationSignalToTheAppEndsTheChild) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_EQ(::kill(*application, SIGTERM), 0);
    ASSERT_TRUE(app.waitUntilEnded(*application, 60s)) << "the application did not quit";
    EXPECT_TRUE(app.waitUntilEnded(perl, 30s)) << "perl outlived the application";
}
