// Quitting the real application under an X server, driven by real key presses: the question
// while a script runs, Cancel, "Stop and Quit" with a script whose child ignores every stop
// signal, Ctrl+Shift+Q from the project shell (where Ctrl+Q, Ctrl+M and Shift+PageUp are the
// shell's), and each termination signal.
#include "AppUnderTest.h"
#include "support/ProcessState.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

// `stubborn` runs the hardest case: npm, which ends on SIGTERM, runs `node stubborn.js`,
// which ignores SIGINT, SIGTERM and SIGHUP and notes its pid. npm's end ends the run
// while its child still holds the terminal; only the forced kill ends the child.
const std::string kStubborn = R"({
  "name": "stubborn",
  "scripts": {
    "stubborn": "node stubborn.js"
  }
})";
const std::string kStubbornScript = R"(const fs = require('fs');
for (const name of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(name, () => {});
fs.writeFileSync('stubborn.pid', String(process.pid));
console.log('ready');
setInterval(() => {}, 1000);
)";

// Quitting waits 3 s for the runs to stop, then forces them; the rest is slack for a
// loaded machine (an upper bound: a quit that works ends long before it).
constexpr auto kQuitBound = 60s;
// How long a question, a window or a started process may take to show on a loaded machine.
constexpr auto kShowBound = 180s;

class QuitEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
        folder = app.makeProject("stubborn", kStubborn);
        std::ofstream(folder + "/stubborn.js") << kStubbornScript;
    }

    // Opens the project through the command line (`open`, or `run` of its script),
    // answering the question to open it.
    void openProject(const std::vector<std::string>& words) {
        auto command = app.start(words, folder);
        ASSERT_TRUE(app.answerOpenQuestion("Return"));
        ASSERT_TRUE(command->waitFor(120s));
        ASSERT_EQ(command->result().status, 0) << command->result().standardError;
        application = app.applicationPid();
        ASSERT_TRUE(application);
    }
    void startStubbornRun() { openProject({"run", "stubborn", "--until", "ready"}); }
    // Waits for the main window and takes it.
    void takeMainWindow() {
        ASSERT_TRUE(app.waitForMainWindow(true, kShowBound));
        window = app.mainWindow().value_or("");
        ASSERT_FALSE(window.empty());
    }
    // Ctrl+` shows the project terminal, starting its shell in the project folder, and
    // gives it the keyboard; returns once the shell waits at its first prompt.
    void openProjectShell() {
        ASSERT_TRUE(app.projectShells().empty());
        app.typeKeys(window, "ctrl+grave");
        const auto deadline = std::chrono::steady_clock::now() + kShowBound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto shells = app.projectShells(); !shells.empty()) {
                ASSERT_TRUE(app.waitUntilReadingTerminal(shells.front(), kShowBound))
                    << "the shell never showed its prompt";
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "Ctrl+` started no shell";
    }
    // Quitting (`keys`) asks while the script runs; Cancel keeps the application and the
    // run, and the second time "Stop and Quit" ends both.
    void cancelThenStopAndQuit(const std::string& keys = "ctrl+q") {
        app.typeKeys(window, keys);
        ASSERT_TRUE(app.waitForQuestion(kShowBound)) << keys << " asked nothing";
        ASSERT_TRUE(app.answerOpenQuestion("Escape"));
        // A stop marks the run as stopping at once, and the application answers the status
        // only after it has handled the answer.
        EXPECT_TRUE(scriptIsRunning()) << "Cancel stopped the script";
        EXPECT_TRUE(isLiveProcess(*application));

        app.typeKeys(window, keys);
        ASSERT_TRUE(app.waitForQuestion(kShowBound)) << "the second " << keys << " asked nothing";
        ASSERT_TRUE(app.answerOpenQuestion("Return"));
        const auto took = waitForExit(kQuitBound);
        ASSERT_TRUE(took) << "the application did not quit";
        RecordProperty("quitMilliseconds", static_cast<int>(took->count()));
        EXPECT_FALSE(socketFileExists());
        EXPECT_FALSE(stubbornOutlivedTheApplication()) << "node stubborn.js outlived the app";
        EXPECT_TRUE(app.processesInFolders().empty()) << "a process of the run is left";
    }

    // How long the application took to end, or nothing when it did not end within `bound`.
    std::optional<std::chrono::milliseconds> waitForExit(std::chrono::milliseconds bound) const {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < bound) {
            if (!isLiveProcess(*application))
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    bool socketFileExists() const { return std::filesystem::exists(app.socketPath()); }
    // Whether `node stubborn.js` is still alive a moment after the application ended: the
    // forced kill was sent before the end, so it has no reason to linger.
    bool stubbornOutlivedTheApplication() const {
        std::ifstream file(folder + "/stubborn.pid");
        pid_t pid = 0;
        file >> pid;
        if (pid <= 0)
            return false;
        // The kernel ends a killed process at once, but a loaded machine may run it late.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (isLiveProcess(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return isLiveProcess(pid);
    }
    // The number the project shell's loop wrote last into `count`, or -1.
    int count() const {
        std::ifstream file(folder + "/count");
        int value = -1;
        file >> value;
        return file ? value : -1;
    }
    // Whether `pid` is blocked in the kernel's wait for a terminal it writes to, as a
    // program is while its terminal's output is stopped.
    static bool isWaitingToWrite(pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
        std::string wchan;
        std::getline(file, wchan);
        return wchan == "wait_woken";
    }
    template <typename Condition> static bool waitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + kShowBound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    bool scriptIsRunning() const {
        const auto status = app.run({"status"}, folder);
        return status.standardOutput.find("\n  stubborn  running\n") != std::string::npos;
    }

    AppUnderTest app;
    std::string folder;
    std::optional<pid_t> application;
    std::string window;
};

} // namespace

TEST_F(QuitEndToEnd, CtrlQAsksAndCancelKeepsTheRunThenStopAndQuitEndsEverything) {
    ASSERT_NO_FATAL_FAILURE(startStubbornRun());
    ASSERT_NO_FATAL_FAILURE(takeMainWindow());
    cancelThenStopAndQuit();
}

class QuitBySignal : public QuitEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(QuitBySignal, QuitsWithoutAQuestionAndLeavesNothingOfTheRun) {
    ASSERT_NO_FATAL_FAILURE(startStubbornRun());
    ASSERT_EQ(::kill(*application, GetParam()), 0);
    // A question would hold the application until answered: nobody answers here.
    const auto took = waitForExit(kQuitBound);
    ASSERT_TRUE(took) << "the application did not quit";
    EXPECT_FALSE(socketFileExists());
    EXPECT_FALSE(stubbornOutlivedTheApplication()) << "node stubborn.js outlived the app";
    EXPECT_TRUE(app.processesInFolders().empty()) << "a process of the run is left";
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, QuitBySignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

TEST_F(QuitEndToEnd, InTheProjectShellCtrlQResumesOutputAfterCtrlSAndCtrlShiftQQuits) {
    ASSERT_NO_FATAL_FAILURE(openProject({"open"}));
    ASSERT_NO_FATAL_FAILURE(takeMainWindow());
    ASSERT_NO_FATAL_FAILURE(openProjectShell());
    auto fileAppears = [&](const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + kShowBound;
        while (std::chrono::steady_clock::now() < until) {
            if (std::filesystem::exists(folder + "/" + name))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };

    // Ctrl+M runs the line, as Return does.
    app.typeText(window, "seq 1 300; touch ran-by-ctrl-m");
    app.typeKeys(window, "ctrl+m");
    EXPECT_TRUE(fileAppears("ran-by-ctrl-m")) << "Ctrl+M did not run the line";
    // Shift+PageUp pages through the scroll-back and types nothing into the shell.
    app.typeKeys(window, "shift+Prior");
    app.typeText(window, "touch after-shift-page-up");
    app.typeKeys(window, "Return");
    EXPECT_TRUE(fileAppears("after-shift-page-up")) << "Shift+PageUp typed into the shell";

    // Ctrl+S stops the shell's output (its terminal has ixon on) and Ctrl+Q lets it go on:
    // the application keeps running.
    app.typeText(window, "i=0; while :; do i=$((i+1)); echo tick $i; echo $i > count; "
                         "sleep 0.1; done");
    app.typeKeys(window, "Return");
    ASSERT_TRUE(waitFor([&] { return count() >= 2; })) << "the loop did not run";
    app.typeKeys(window, "ctrl+s");
    const auto shells = app.projectShells();
    ASSERT_EQ(shells.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return isWaitingToWrite(shells.front()); }))
        << "Ctrl+S did not stop the output";
    const int stoppedAt = count();
    app.typeKeys(window, "ctrl+q");
    EXPECT_TRUE(waitFor([&] { return count() > stoppedAt + 1; })) << "Ctrl+Q did not resume it";
    EXPECT_TRUE(isLiveProcess(*application)) << "Ctrl+Q quit the application";
    EXPECT_FALSE(app.isQuestionShown());

    // Ctrl+Shift+Q quits from the terminal. The shell is busy whenever the loop's `sleep`
    // has the terminal, and then quitting asks first.
    app.typeKeys(window, "ctrl+shift+q");
    ASSERT_TRUE(waitFor([&] { return !isLiveProcess(*application) || app.isQuestionShown(); }))
        << "Ctrl+Shift+Q in the project terminal neither quit nor asked";
    if (isLiveProcess(*application)) {
        ASSERT_TRUE(app.answerOpenQuestion("Return"));
    }
    ASSERT_TRUE(waitForExit(kQuitBound)) << "Ctrl+Shift+Q in the project terminal did not quit";
    EXPECT_FALSE(socketFileExists());
}

TEST_F(QuitEndToEnd, CtrlShiftQInTheProjectShellAsksWhileARunIsActive) {
    ASSERT_NO_FATAL_FAILURE(startStubbornRun());
    ASSERT_NO_FATAL_FAILURE(takeMainWindow());
    ASSERT_NO_FATAL_FAILURE(openProjectShell());
    cancelThenStopAndQuit("ctrl+shift+q");
}
