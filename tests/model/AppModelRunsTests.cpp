/*
 * Exercises how AppModel stops script runs and terminal shells across open projects, using real
 * child processes started in a temporary test area after it installs its fake manager. Each test
 * opens workspaces through the fixture, starts scripts and polls with waitUntil until their
 * processes can be found by name. It then calls the model's close, stop or terminate entry points
 * and checks both the model's state and whether those processes have gone. The confirmStopping
 * hook set in SetUp records every question the model asks and replies with the fixture's `answer`
 * flag, so a test flips that flag between close attempts to cover both refusal and acceptance.
 */
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "WorkspaceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ploverkit {
namespace {

using test::packageJson;
using test::TestArea;
using test::waitUntil;

// Builds a ProjectScript from a name and a null second QString; the tests only ever refer to
// scripts by name.
ProjectScript script(const char* name) {
    return {QString::fromUtf8(name), QString()};
}

// A `sleep` running in the terminal session that `shell` leads, or 0.
pid_t sleepInSessionOf(pid_t shell) {
    // Non-numeric entries such as "self" convert to 0 through toInt and are skipped by the pid <=
    // 0 check. getsid returns -1 for a process that vanished during the scan, so such a process
    // never matches.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const pid_t pid = pid_t(entry.toInt());
        if (pid <= 0 || ::getsid(pid) != shell)
            continue;
        // comm holds the command name followed by a newline, which is why the content is trimmed
        // before the comparison.
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "sleep")
            return pid;
    }
    // A result of 0 makes the caller's poll keep waiting.
    return 0;
}

class AppModelRuns : public ::testing::Test {
protected:
    // The hook appends the text closeConfirmationText builds for the workspaces in question, then
    // returns whatever `answer` holds at that moment, so changing `answer` later in a test changes
    // the next reply.
    void SetUp() override {
        area.installFakeManager();
        model.confirmStopping = [this](const WorkspaceList& workspaces) {
            questions.append(closeConfirmationText(workspaces));
            return answer;
        };
    }

    // Force-kills every script session before terminating the shells, then waits for each named
    // process that was ever seen to be gone, so no leftover reaches the next test. A pidOf result
    // of 0 means that name was never found, and it is skipped.
    void TearDown() override {
        model.forceKillAllSessions();
        model.terminateAllShells();
        for (const char* name : {"serve", "tree", "tree-child"}) {
            if (const pid_t pid = area.pidOf(QString::fromLatin1(name))) {
                EXPECT_TRUE(waitUntil([&] { return test::processIsGone(pid); })) << name;
            }
        }
    }

    // Passes true so the opened project is also activated, and returns null on failure so callers
    // can ASSERT_TRUE on the result.
    std::shared_ptr<ProjectWorkspace> open(const QString& name, const QByteArray& json) {
        const auto result = model.openProject(area.project(name, json), true);
        const auto* workspace = (result ? &result.value() : nullptr);
        return workspace ? *workspace : nullptr;
    }

    // Returns null if the start fails or no process of that name appears. A non-null session
    // therefore means the process is really running, which the later pid lookups rely on.
    std::shared_ptr<ScriptRunSession> startAndWaitForPid(ProjectWorkspace& workspace,
                                                         const char* name) {
        const StartResult started = workspace.startScript(script(name), false);
        if (!started || !waitUntil([&] { return area.pidOf(QString::fromLatin1(name)) > 0; }))
            return nullptr;
        return started.value();
    }

    TestArea area;
    MemoryPreferencesStore store;
    AppModel model{store, area.resolver()};
    bool answer = false;
    QList<CloseConfirmationText> questions;
};

TEST_F(AppModelRuns, RefusedCloseStopsNothingAcceptedCloseLeavesNoProcessBehind) {
    auto workspace = open(QStringLiteral("web"), packageJson({{"serve", "x"}, {"tree", "x"}}));
    ASSERT_TRUE(workspace);
    auto serving = startAndWaitForPid(*workspace, "serve");
    ASSERT_TRUE(serving);
    ASSERT_TRUE(startAndWaitForPid(*workspace, "tree"));
    // tree's child must be running too, so the accepted close also has a descendant process to
    // end.
    ASSERT_TRUE(waitUntil([&] { return area.pidOf(QStringLiteral("tree-child")) > 0; }));

    // With `answer` still false, exactly one question is asked and the project stays open with
    // both runs untouched.
    model.closeProject(workspace);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(
        questions[0],
        (CloseConfirmationText{
            QStringLiteral("Stop running scripts and close web?"),
            QStringLiteral("Ploverkit needs to stop this project’s scripts before closing it.")}));
    EXPECT_EQ(model.workspaces().size(), 1);
    // A stop or a kill is asked for at once, so a refusal that stopped something shows now.
    for (const auto& run : workspace->activeSessions()) {
        EXPECT_FALSE(run->stopRequested()) << run->script().name.toStdString();
        EXPECT_EQ(run->status(), RunStatus::running()) << run->script().name.toStdString();
    }
    EXPECT_EQ(workspace->activeSessions().size(), 2);
    EXPECT_FALSE(workspace->isShutDown());

    answer = true;
    // The pids are captured before closing so they can still be checked after the workspace and
    // its sessions are released.
    const QList<pid_t> pids{area.pidOf(QStringLiteral("serve")), area.pidOf(QStringLiteral("tree")),
                            area.pidOf(QStringLiteral("tree-child"))};
    model.closeProject(workspace);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(model.workspaces().isEmpty());
    EXPECT_TRUE(serving->stopRequested());
    // Nothing holds the runs any more: they still end and are reaped.
    const std::weak_ptr<ScriptRunSession> dropped = serving;
    workspace.reset();
    serving.reset();
    // Once the test's own pointers are reset, the session is freed, so the closed model keeps no
    // strong reference to it.
    EXPECT_TRUE(dropped.expired());
    for (pid_t pid : pids)
        EXPECT_TRUE(waitUntil([&] { return test::processIsGone(pid); })) << pid;
}

// The "ok" script runs to success first, so at close time no run is active and the model closes
// without asking.
TEST_F(AppModelRuns, ClosingWithoutActiveRunsDoesNotAsk) {
    auto workspace = open(QStringLiteral("web"), packageJson({{"ok", "x"}}));
    ASSERT_TRUE(workspace);
    const auto run = workspace->startScript(script("ok"), false).value();
    ASSERT_TRUE(waitUntil([&] { return run->status() == RunStatus::succeeded(); }));
    model.closeAllProjects();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(model.workspaces().isEmpty());
}

// Only busy has a run: the title counts both projects being closed, while the informative text
// names only the busy one.
TEST_F(AppModelRuns, QuestionForSeveralProjectsNamesTheOnesWithRuns) {
    auto quiet = open(QStringLiteral("quiet"), packageJson({{"dev", "x"}}));
    auto busy = open(QStringLiteral("busy"), packageJson({{"serve", "x"}}));
    ASSERT_TRUE(quiet && busy);
    ASSERT_TRUE(startAndWaitForPid(*busy, "serve"));

    model.closeAllProjects();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(
        questions[0],
        (CloseConfirmationText{
            QStringLiteral("Stop running scripts and close 2 projects?"),
            QStringLiteral("busy has scripts running. Ploverkit needs to stop them first.")}));
    EXPECT_EQ(model.workspaces().size(), 2);

    // A third project with a started run makes two busy projects out of three, and the text then
    // gives a count instead of names.
    auto other = open(QStringLiteral("other"), packageJson({{"sleepy", "x"}}));
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->startScript(script("sleepy"), false));
    EXPECT_EQ(
        closeConfirmationText(model.workspaces()).informativeText,
        QStringLiteral("2 of them have scripts running. Ploverkit needs to stop them first."));
}

TEST_F(AppModelRuns, ProjectsClosedWhileTheQuestionIsOpenAreNotClosedTwice) {
    auto first = open(QStringLiteral("first"), packageJson({{"serve", "x"}}));
    auto second = open(QStringLiteral("second"), packageJson({{"dev", "x"}}));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(startAndWaitForPid(*first, "serve"));
    // first is made active, so removing it during the question must move activation to second.
    model.setActiveWorkspaceID(first->folderURL());
    // Something else closes the first project while the question is shown.
    model.confirmStopping = [&](const WorkspaceList&) {
        model.removeWorkspaces({first});
        return true;
    };
    int announcements = 0;
    QObject::connect(&model, &AppModel::changed, [&] { ++announcements; });
    model.closeProject(first);
    EXPECT_EQ(model.workspaces(), WorkspaceList{second});
    EXPECT_EQ(model.activeWorkspace(), second);
    EXPECT_EQ(announcements, 1);

    model.confirmStopping = [&](const WorkspaceList&) {
        model.removeWorkspaces({second});
        return true;
    };
    // second gets a run so that closeAllProjects asks. The hook then removes second during the
    // question, and the model must still end up with no workspaces.
    ASSERT_TRUE(second->startScript(script("dev"), false));
    model.closeAllProjects();
    EXPECT_TRUE(model.workspaces().isEmpty());
}

TEST_F(AppModelRuns, ApplicationWideQueriesAndStops) {
    auto first = open(QStringLiteral("first"), packageJson({{"fail", "x"}, {"dev", "x"}}));
    auto second = open(QStringLiteral("second"), packageJson({{"serve", "x"}}));
    auto third = open(QStringLiteral("third"), packageJson({{"dev", "x"}}));
    ASSERT_TRUE(first && second && third);
    EXPECT_FALSE(model.hasActiveSessions());
    EXPECT_TRUE(model.menuBarWorkspaces().isEmpty());

    const auto failing = first->startScript(script("fail"), false).value();
    // The fail script ends as failed(3), which counts as failed but not as active.
    ASSERT_TRUE(waitUntil([&] { return failing->status() == RunStatus::failed(3); }));
    EXPECT_TRUE(model.hasFailedSessions());
    EXPECT_FALSE(model.hasActiveSessions());
    const auto serving = startAndWaitForPid(*second, "serve");
    ASSERT_TRUE(serving);
    EXPECT_TRUE(model.hasActiveSessions());
    // third is not listed yet because it has no run.
    EXPECT_EQ(model.menuBarWorkspaces(), (WorkspaceList{first, second}));

    third->showTerminal();
    const auto shell = third->terminalSession();
    ASSERT_TRUE(waitUntil([&] { return shell->status() == RunStatus::running(); }));
    shell->sendInput("sleep 30\n");
    // The typed command itself, not some command of the shell's start-up: interrupting that
    // one would leave the sleep to run on.
    pid_t sleeping = 0;
    // Polls until a sleep is found in the shell's session and the shell also reports a running
    // command.
    ASSERT_TRUE(waitUntil([&] {
        sleeping = sleepInSessionOf(shell->processIdentifier());
        return sleeping > 0 && shell->isRunningCommand();
    }));
    EXPECT_EQ(model.menuBarWorkspaces(), (WorkspaceList{first, second, third}));

    model.stopAllSessions();
    // Each effect is awaited separately: serve reaches stopped, the sleep process disappears, and
    // the shell stops reporting a running command.
    ASSERT_TRUE(waitUntil([&] { return serving->status() == RunStatus::stopped(); }));
    ASSERT_TRUE(waitUntil([&] { return test::processIsGone(sleeping); }));
    ASSERT_TRUE(waitUntil([&] { return !shell->isRunningCommand(); }));
    // The interrupted command ends; the shell itself keeps running.
    EXPECT_TRUE(shell->status().isActive());
    EXPECT_FALSE(model.hasActiveSessions());

    // Only terminateAllShells ends the shell itself.
    model.terminateAllShells();
    ASSERT_TRUE(waitUntil([&] { return !shell->status().isActive(); }));
}

} // namespace
} // namespace ploverkit
