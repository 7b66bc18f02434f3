/*
 * Tests the main window, the tray item and the quit path of the application delegate against a
 * real model whose project runs through a fake package manager. The fixture opens one project, and
 * each test starts its scripts directly on the workspace. Tests that quit replace the delegate's
 * confirmQuit and quitApplication with counters, so they can see whether it asked and whether it
 * quit without ending the test process. The fixture's destructor force-kills every run and waits
 * until none is active.
 */
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "model/WorkspaceTestSupport.h"

#include <QElapsedTimer>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// A model over a fake package manager, with one project whose "serve" runs for a minute and
// whose "fail" exits 3.
class ApplicationInterfaceTest : public ::testing::Test {
protected:
    ApplicationInterfaceTest() {
        // The fake manager goes into the area before the model is built over area.resolver(), so
        // every run started later goes through it.
        area.installFakeManager();
        folder = area.project(QStringLiteral("web"),
                              packageJson({{"serve", "serve"}, {"fail", "fail"}}));
        model = std::make_unique<AppModel>(store, area.resolver());
        // Any question about stopping runs is answered yes, so calls such as closeAllProjects
        // never block on a dialog.
        model->confirmStopping = [](const WorkspaceList&) { return true; };
        auto opened = model->openProject(folder, true);
        // value() is taken unchecked: every test relies on this project having opened.
        workspace = opened.value();
    }
    // Runs are killed and waited for here, before the members are destroyed in reverse order of
    // declaration, so no run is still active when the model and area go.
    ~ApplicationInterfaceTest() override {
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    // Falls back to a default-constructed ProjectScript when no script has this name.
    ProjectScript script(const QString& name) const {
        for (const auto& candidate : workspace->project().scripts)
            if (candidate.name == name)
                return candidate;
        return {};
    }

    TestArea area;
    QString folder;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ProjectWorkspace> workspace;
};

TEST_F(ApplicationInterfaceTest, MainWindowShowsTheActiveProjectOrTheEmptyView) {
    PloverkitAppDelegate delegate;
    MainWindow window(*model, delegate);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ploverkit"));
    EXPECT_TRUE(window.contentView().isShowingWorkspace());
    // Dark from its top edge down.
    window.show();
    // The sizes are the content's; the menu bar comes on top.
    EXPECT_EQ(window.contentView().size(), QSize(780, 520));
    // The minimum height is the content's 420 plus whatever height the menu bar takes, so the
    // assertion holds whatever the style makes the bar.
    EXPECT_EQ(window.minimumSize(), QSize(620, 420 + window.menuBar()->height()));
    const QImage shown = window.grab().toImage();
    // Row 4 of the grab is a few pixels below the top edge; a lightness under 40 means it is
    // painted dark.
    EXPECT_LT(shown.pixelColor(window.width() / 2, 4).lightness(), 40);
    model->closeAllProjects();
    EXPECT_FALSE(window.contentView().isShowingWorkspace());
}

// The tray item is expected while a run is running or has failed, and gone once neither holds.
TEST_F(ApplicationInterfaceTest, TrayItemIsPresentExactlyWhileARunIsWorthWatching) {
    MenuBarExtra extra(*model, {});
    EXPECT_FALSE(extra.isInserted());

    ASSERT_TRUE(workspace->startScript(script(QStringLiteral("serve")), false));
    ASSERT_TRUE(waitUntil([&] { return extra.isInserted(); }));
    EXPECT_EQ(extra.accessibilityText(), QStringLiteral("Ploverkit is running scripts"));

    workspace->sessions().at(QStringLiteral("serve"))->stopRun();
    ASSERT_TRUE(waitUntil([&] { return !extra.isInserted(); }));

    ASSERT_TRUE(workspace->startScript(script(QStringLiteral("fail")), false));
    ASSERT_TRUE(waitUntil([&] { return model->hasFailedSessions(); }));
    // The wait's result is ignored so that a timeout shows up as the expectation failing below,
    // not as an aborted test.
    waitUntil([&] { return extra.isInserted(); }, 2000);
    EXPECT_TRUE(extra.isInserted());
    EXPECT_EQ(extra.accessibilityText(), QStringLiteral("Ploverkit has a failed script"));

    // Clearing the failed session removes the last reason for the item to be shown.
    workspace->clearSession(QStringLiteral("fail"));
    ASSERT_TRUE(waitUntil([&] { return !extra.isInserted(); }));
}

TEST_F(ApplicationInterfaceTest, QuittingWithNothingActiveDoesNotAsk) {
    PloverkitAppDelegate delegate;
    delegate.setModel(model.get());
    int questions = 0;
    int quits = 0;
    // The comma operator counts the question and then answers yes.
    delegate.confirmQuit = [&] { return ++questions, true; };
    delegate.quitApplication = [&] { ++quits; };
    delegate.requestQuit();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationInterfaceTest, CancellingTheQuitQuestionKeepsEverythingRunning) {
    PloverkitAppDelegate delegate;
    delegate.setModel(model.get());
    int quits = 0;
    delegate.confirmQuit = [] { return false; };
    delegate.quitApplication = [&] { ++quits; };
    ASSERT_TRUE(workspace->startScript(script(QStringLiteral("serve")), false));
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));

    // Quitting would stop the runs at once, before it waits for them to end.
    delegate.requestQuit();
    EXPECT_FALSE(delegate.isQuitting());
    // After the cancelled quit, the run must still be running with no stop requested.
    const auto serving = workspace->sessions().at(QStringLiteral("serve"));
    EXPECT_FALSE(serving->stopRequested());
    EXPECT_EQ(serving->status(), RunStatus::running());
    EXPECT_EQ(quits, 0);
}

TEST_F(ApplicationInterfaceTest, ConfirmedQuitStopsTheRunsAndQuitsOnceTheyEnded) {
    PloverkitAppDelegate delegate;
    delegate.setModel(model.get());
    int quits = 0;
    delegate.confirmQuit = [] { return true; };
    delegate.quitApplication = [&] { ++quits; };
    ASSERT_TRUE(workspace->startScript(script(QStringLiteral("serve")), false));
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));

    delegate.requestQuit();
    // quitApplication is expected only once the stopped run has ended, within 5 s.
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 5000));
    EXPECT_FALSE(model->hasActiveSessions());
    EXPECT_EQ(workspace->sessions().at(QStringLiteral("serve"))->status(), RunStatus::stopped());
}

TEST_F(ApplicationInterfaceTest, ATerminationSignalQuitsWithoutAskingAndForcesStubbornRuns) {
    // A manager whose runs ignore the interrupt and terminate signals.
    writeExecutable(area.bin() + QStringLiteral("/npm"),
                    "#!/bin/sh\ntrap '' INT TERM\necho stubborn\nwhile :; do sleep 0.1; done\n");
    PloverkitAppDelegate delegate;
    delegate.setModel(model.get());
    int questions = 0;
    int quits = 0;
    delegate.confirmQuit = [&] { return ++questions, true; };
    delegate.quitApplication = [&] { ++quits; };
    ASSERT_TRUE(workspace->startScript(script(QStringLiteral("serve")), false));
    const auto run = workspace->sessions().at(QStringLiteral("serve"));
    // Waiting for "stubborn" makes sure the trap is in place before quitting starts.
    ASSERT_TRUE(waitUntil([&] { return run->screen().text().contains(u"stubborn"); }));

    QElapsedTimer clock;
    clock.start();
    // Called with false, the delegate is expected never to call confirmQuit.
    delegate.requestQuit(false);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 8000));
    EXPECT_EQ(questions, 0);
    // The escalation kills it at about 2.5 s, within the 3 s that quitting waits.
    EXPECT_GE(clock.elapsed(), 2000);
    // After the quit, the killed run must also be seen as no longer active.
    ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
}

} // namespace
