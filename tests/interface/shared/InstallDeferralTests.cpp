// Holding back an update's install while scripts run: the question's texts, installing after
// the runs were stopped, and installing once they have ended by themselves.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "model/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Fixture that builds a model over a fake manager and a three-script project, and hands the model
// to the delegate. The delegate's confirmInstall hook records each question and returns
// stopScriptsAndInstall, so each test picks the person's answer in advance; installs counts how
// often the install callback ran.
class InstallDeferralTest : public ::testing::Test {
protected:
    // The held-back install looks this often, so that showing it waits takes a few looks.
    static constexpr std::chrono::milliseconds kLook{10};

    // The fake manager is installed before the model is built from the area's resolver, and the
    // delegate gets the model before the test asks it anything.
    InstallDeferralTest() {
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        delegate.setModel(model.get());
        delegate.setIdleWatchInterval(kLook);
        // Answering false means waiting for the runs to end; answering true means stopping them
        // and installing, as the last deferral test shows.
        delegate.confirmInstall = [this](const AlertQuestion& text) {
            questions.append(text);
            return stopScriptsAndInstall;
        };
        // Scripts a, b and c, so startRuns takes a count of at most 3.
        const QString folder =
            area.project(QStringLiteral("web"), packageJson({{"a", "a"}, {"b", "b"}, {"c", "c"}}));
        workspace = model->openProject(folder, true).value();
    }
    // Kills every run and waits for them to end, so no session outlives the model; the wait's
    // result is ignored.
    ~InstallDeferralTest() override {
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    void startRuns(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(workspace->startScript(workspace->project().scripts[i], false));
        ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    }

    TestArea area;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    std::shared_ptr<ProjectWorkspace> workspace;
    QList<AlertQuestion> questions;
    bool stopScriptsAndInstall = false;
    int installs = 0;
};

TEST_F(InstallDeferralTest, NothingActiveInstallsAtOnceWithoutAQuestion) {
    // With no active run, the delegate neither asks nor calls the callback, and returns false.
    EXPECT_FALSE(delegate.deferInstallWhileBusy(QStringLiteral("1.4.0"), [&] { ++installs; }));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(installs, 0) << "the updater goes on by itself";
}

TEST_F(InstallDeferralTest, TheQuestionCountsTheActiveRuns) {
    const struct {
        int runs;
        const char* informativeText;
    } cases[] = {
        {1, "Installing restarts Ploverkit, which stops the script it’s running."},
        {3, "Installing restarts Ploverkit, which stops the 3 scripts it’s running."},
    };
    // Each case kills its runs before the next, so the count in the text starts again from zero
    // rather than adding up.
    for (const auto& check : cases) {
        questions.clear();
        startRuns(check.runs);
        EXPECT_TRUE(delegate.deferInstallWhileBusy(QStringLiteral("1.4.0"), [] {}));
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions.front().message, QStringLiteral("Install Ploverkit 1.4.0 now?"));
        EXPECT_EQ(questions.front().informativeText, QString::fromUtf8(check.informativeText));
        model->forceKillAllSessions();
        ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
    }
}

TEST_F(InstallDeferralTest, InstallWhenTheyStopInstallsOnceAtTheFirstTickAfterTheLastRunEnded) {
    startRuns(2);
    ASSERT_TRUE(delegate.deferInstallWhileBusy(QStringLiteral("1.4.0"), [&] { ++installs; }));
    EXPECT_TRUE(delegate.hasPendingInstall());
    // With kLook at 10 ms, a window of 20 looks is 200 ms: long enough for the idle watch to have
    // looked about twenty times.
    const auto installedWithinTwentyLooks = [&](int count) {
        return waitUntil([&] { return installs > count; }, 20 * kLook);
    };
    EXPECT_FALSE(installedWithinTwentyLooks(0)) << "installed while scripts run";

    const auto a = workspace->session(QStringLiteral("a"));
    a->stopRun();
    ASSERT_TRUE(waitUntil([&] { return !a->status().isActive(); }));
    EXPECT_FALSE(installedWithinTwentyLooks(0)) << "installed while one script still runs";

    workspace->session(QStringLiteral("b"))->stopRun();
    ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
    // Up to 5000 ms is allowed for the first look after the last run ended; a further 200 ms with
    // no second install shows the pending install is used up.
    ASSERT_TRUE(waitUntil([&] { return installs == 1; }, 5000));
    EXPECT_FALSE(delegate.hasPendingInstall());
    EXPECT_FALSE(installedWithinTwentyLooks(1)) << "installed twice";
}

TEST_F(InstallDeferralTest, StopScriptsAndInstallStopsTheRunsThenInstalls) {
    stopScriptsAndInstall = true;
    startRuns(1);
    bool activeAtInstall = true;
    // The flag is read inside the callback, so it shows whether runs were still active at the
    // moment of installing, not afterwards.
    ASSERT_TRUE(delegate.deferInstallWhileBusy(QStringLiteral("1.4.0"), [&] {
        activeAtInstall = model->hasActiveSessions();
        ++installs;
    }));
    ASSERT_TRUE(waitUntil([&] { return installs == 1; }, 8000));
    EXPECT_FALSE(activeAtInstall);
    EXPECT_EQ(workspace->session(QStringLiteral("a"))->status(), RunStatus::stopped());
    EXPECT_FALSE(delegate.hasPendingInstall());
}

TEST_F(InstallDeferralTest, TheFeedAddressComesFromThePreferences) {
    delegate.setPreferences(&store);
    EXPECT_EQ(delegate.updateFeedAddress(), std::nullopt);
    // A number under the key is not taken as an address; only a string value is returned.
    store.setValue(QStringLiteral("PloverkitUpdateFeedURL"), 42);
    EXPECT_EQ(delegate.updateFeedAddress(), std::nullopt);
    store.setString(QStringLiteral("PloverkitUpdateFeedURL"), QStringLiteral("https://x.test/f"));
    EXPECT_EQ(delegate.updateFeedAddress(), QStringLiteral("https://x.test/f"));
}

} // namespace
