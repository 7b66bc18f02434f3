/*
 * Tests how a ProjectWorkspace starts, stops and reports script runs, using a fake package manager
 * installed in a TestArea and preferences held in memory. A run is started by name through
 * startScript, which returns either the session or a StartError whose message is also checked;
 * whether it was a selected start decides its effect on the selection, the terminal and the error
 * banner. Later cases cover runs whose script left package.json, repeated names, how the project's
 * activity is ranked, when changes reach observers, and the project terminal's shell. Every opened
 * workspace is shut down in TearDown, which waits until each session is no longer active.
 */
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "WorkspaceTestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace ploverkit {
namespace {

using test::packageJson;
using test::TestArea;
using test::waitUntil;

using SessionList = QList<std::shared_ptr<ScriptRunSession>>;

// Builds a script value from its name alone, with its second member left empty.
ProjectScript script(const char* name) {
    return {QString::fromUtf8(name), QString()};
}

// Keeps the sessions' order, so the comparisons below also check the order each list gives.
QStringList idsOf(const SessionList& sessions) {
    QStringList ids;
    for (const auto& session : sessions)
        ids.append(session->id());
    return ids;
}

class ProjectWorkspaceRuns : public ::testing::Test {
protected:
    // The default fake manager is installed before any project opens, so detection finds it.
    void SetUp() override { area.installFakeManager(); }

    // Every workspace is shut down before any wait, so their runs stop together rather than one
    // after another; then each session must become inactive so no child process outlives the test.
    void TearDown() override {
        for (const auto& workspace : opened)
            workspace->shutDown();
        for (const auto& workspace : opened) {
            for (const auto& entry : workspace->sessions()) {
                const auto& session = entry.second;
                EXPECT_TRUE(waitUntil([&] { return !session->status().isActive(); }));
            }
        }
    }

    // A failed open gives null; a successful one is recorded so TearDown shuts it down.
    std::shared_ptr<ProjectWorkspace> open(const QString& folder) {
        auto result = ProjectWorkspace::open(folder, area.resolver(), store);
        auto* workspace = (result ? &result.value() : nullptr);
        if (!workspace)
            return nullptr;
        opened.append(*workspace);
        return *workspace;
    }

    // The project folder is always named "app", so each test opens at most one such project.
    std::shared_ptr<ProjectWorkspace> openApp(const QByteArray& json) {
        return open(area.project(QStringLiteral("app"), json));
    }

    // Gives false if the kind isn't reached before waitUntil gives up.
    static bool waitForStatus(const std::shared_ptr<ScriptRunSession>& session,
                              RunStatus::Kind kind) {
        return waitUntil([&] { return session->status().kind() == kind; });
    }

    TestArea area;
    MemoryPreferencesStore store;
    QList<std::shared_ptr<ProjectWorkspace>> opened;
};

TEST_F(ProjectWorkspaceRuns, StartErrorsInTheirOrder) {
    auto workspace = openApp(packageJson({{"::: Servers :::", ""}, {"dev", "x"}, {"serve", "x"}}));
    ASSERT_TRUE(workspace);

    // The section heading is refused before anything else, and the selection stays on "dev", the
    // first real script.
    const StartResult heading = workspace->startScript(script("::: Servers :::"), true);
    ASSERT_FALSE(heading);
    EXPECT_EQ(heading.error(), StartError::notAScript());
    EXPECT_EQ(heading.error().message(), QStringLiteral("That’s a section heading, not a script."));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));

    ASSERT_TRUE(workspace->startScript(script("serve"), false));
    // A second start of a running script is refused even as a selected start, and the selection
    // doesn't move.
    const StartResult again = workspace->startScript(script("serve"), true);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), StartError::alreadyRunning(QStringLiteral("serve")));
    EXPECT_EQ(again.error().message(), QStringLiteral("“serve” is already running."));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));

    // A manager chosen by hand whose executable is nowhere to be found.
    workspace->setManagerOverride(PackageManager::pnpm);
    workspace->setTerminalVisible(true);
    workspace->setErrorMessage(QStringLiteral("banner"));
    const StartResult missing = workspace->startScript(script("dev"), true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), StartError::missingTool(PackageManager::pnpm));
    EXPECT_EQ(missing.error().message(),
              QStringLiteral(
                  "Ploverkit couldn’t find pnpm. Install it or choose another package manager."));
    // A failed start leaves the terminal visible and the banner as it was.
    EXPECT_TRUE(workspace->isTerminalVisible());
    EXPECT_EQ(workspace->errorMessage(), QStringLiteral("banner"));
    // Whether the executable exists is left to the start.
    EXPECT_TRUE(workspace->canRunSelectedScript());

    // Unlike startScript, toggleScript puts the start's error in the banner.
    workspace->toggleScript(script("dev"));
    EXPECT_EQ(workspace->errorMessage(), missing.error().message());
}

// With no manager to be found, the start is refused with the project's own warning, the script is
// still selected and the terminal stays visible.
TEST_F(ProjectWorkspaceRuns, NoPackageManagerGivesTheProjectsWarning) {
    struct Case {
        const char* extra;
        QStringList lockfiles;
        QString message;
    };
    // Two lockfiles of different managers, and an unsupported packageManager declaration, each
    // give their own warning.
    const Case cases[] = {
        {"",
         {"yarn.lock", "bun.lockb"},
         QStringLiteral("Several package-manager lockfiles were found. Choose the manager for "
                        "this project.")},
        {"\"packageManager\": \"deno@1.0.0\", ",
         {"yarn.lock", "pnpm-lock.yaml"},
         QStringLiteral("The packageManager declaration “deno@1.0.0” isn’t supported. Choose a "
                        "manager.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // A folder per case, so one case's lockfiles don't reach the next.
        const QString folder = area.project(QStringLiteral("p%1").arg(index++),
                                            packageJson({{"dev", "x"}, {"build", "x"}}, c.extra));
        for (const QString& lockfile : c.lockfiles)
            test::writeFile(folder + u'/' + lockfile, "");
        auto workspace = open(folder);
        ASSERT_TRUE(workspace);
        // Runnability is already refused before any start.
        EXPECT_FALSE(workspace->canRunSelectedScript());
        workspace->setTerminalVisible(true);
        const StartResult result = workspace->startScript(script("build"), true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), StartError::noPackageManager(c.message));
        EXPECT_EQ(result.error().message(), c.message);
        // Unlike an already-running script, a script refused for lack of a manager does become the
        // selection.
        EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("build"));
        EXPECT_TRUE(workspace->isTerminalVisible());
    }
    // The given text is passed through as the message unchanged.
    EXPECT_EQ(StartError::noPackageManager(
                  QStringLiteral("Choose a package manager before running this script."))
                  .message(),
              QStringLiteral("Choose a package manager before running this script."));
}

// Bun prints its usage for an empty name and succeeds, and takes "-" and names that begin
// with "." or "/" for something else than a script; pnpm refuses to run a name that begins
// with "." but from another script. None of them is started under that manager, and the
// refusal says why; npm is given the empty name as it is.
TEST_F(ProjectWorkspaceRuns, NamesAManagerCantRunAreRefusedAndNothingStarts) {
    area.installFakeManager(QStringLiteral("bun"));
    area.installFakeManager(QStringLiteral("pnpm"));
    const QString folder = area.project(QStringLiteral("bunapp"), packageJson({{"", "x"},
                                                                               {"-", "x"},
                                                                               {"./y.js", "x"},
                                                                               {"/y.js", "x"},
                                                                               {".hidden", "x"},
                                                                               {"ok", "x"}}));
    // A bun lockfile makes bun the detected manager, as the next assertion checks.
    test::writeFile(folder + QStringLiteral("/bun.lock"), "");
    auto workspace = open(folder);
    ASSERT_TRUE(workspace);
    ASSERT_EQ(workspace->project().detectedManager, PackageManager::bun);
    const QString filePath = QStringLiteral("it takes that name for the path of a file to run");
    const struct {
        PackageManager manager;
        const char* name;
        QString reason;
    } cases[] = {
        {PackageManager::bun, "",
         QStringLiteral("it takes an empty name as a request for its usage")},
        {PackageManager::bun, "-", QStringLiteral("it takes that name for its own input")},
        {PackageManager::bun, "./y.js", filePath},
        {PackageManager::bun, "/y.js", filePath},
        {PackageManager::bun, ".hidden", filePath},
        {PackageManager::pnpm, ".hidden",
         QStringLiteral("it runs a script whose name begins with “.” only from another script")},
        {PackageManager::pnpm, "./y.js",
         QStringLiteral("it runs a script whose name begins with “.” only from another script")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " under " + rawValue(c.manager).toStdString());
        // The override picks the manager each refusal is checked under.
        workspace->setManagerOverride(c.manager);
        const StartResult refused = workspace->startScript(script(c.name), true);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  StartError::nameManagerCantRun(c.manager, QString::fromUtf8(c.name)));
        EXPECT_EQ(refused.error().message(),
                  QStringLiteral("%1 can’t run a script named “%2”: %3. Rename the script or "
                                 "choose another package manager.")
                      .arg(c.manager == PackageManager::bun ? QStringLiteral("Bun")
                                                            : QStringLiteral("pnpm"),
                           QString::fromUtf8(c.name), c.reason));
        // No session is made for a refused name, not even a failed one.
        EXPECT_TRUE(workspace->sessions().empty());
    }
    workspace->setManagerOverride(PackageManager::bun);
    // An ordinary name still runs under bun, through to success.
    const StartResult ok = workspace->startScript(script("ok"), false);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitForStatus(ok.value(), RunStatus::Kind::succeeded));

    // Other managers are given these names as they are.
    workspace->setManagerOverride(PackageManager::pnpm);
    // Under pnpm, "-" is given as it is, and under npm so is the empty name.
    EXPECT_TRUE(workspace->startScript(script("-"), false));
    workspace->setManagerOverride(PackageManager::npm);
    EXPECT_TRUE(workspace->startScript(script(""), false));
}

TEST_F(ProjectWorkspaceRuns, SelectedStartClearsTheBannerAndShowsTheRunUnselectedChangesNothing) {
    auto workspace = openApp(packageJson({{"dev", "x"}, {"ok", "x"}, {"serve", "x"}}));
    ASSERT_TRUE(workspace);
    workspace->setTerminalVisible(true);
    workspace->setErrorMessage(QStringLiteral("banner"));

    // An unselected start changes neither the selection, the terminal nor the banner.
    const StartResult agent = workspace->startScript(script("serve"), false);
    ASSERT_TRUE(agent);
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("dev"));
    EXPECT_TRUE(workspace->isTerminalVisible());
    EXPECT_EQ(workspace->errorMessage(), QStringLiteral("banner"));

    // A selected start selects the script, shows its run, hides the terminal and clears the
    // banner.
    const StartResult selected = workspace->startScript(script("ok"), true);
    ASSERT_TRUE(selected);
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("ok"));
    EXPECT_EQ(workspace->selectedSession(), selected.value());
    EXPECT_FALSE(workspace->isTerminalVisible());
    EXPECT_FALSE(workspace->errorMessage());
    ASSERT_TRUE(waitForStatus(selected.value(), RunStatus::Kind::succeeded));
    // The fake manager's output reaches the session's log.
    EXPECT_NE(selected.value()->processOutputLog().text().find("done"), std::string::npos);
    EXPECT_TRUE(workspace->canRunSelectedScript());
}

TEST_F(ProjectWorkspaceRuns, ToggleStopsARunningScriptAndRestartsAFinishedOne) {
    auto workspace = openApp(packageJson({{"serve", "x"}}));
    ASSERT_TRUE(workspace);
    workspace->toggleScript(script("serve"));
    const auto first = workspace->session(QStringLiteral("serve"));
    ASSERT_TRUE(first);
    // Waits until the fake manager has recorded its process, so the stop hits a running process.
    ASSERT_TRUE(waitUntil([&] { return area.pidOf(QStringLiteral("serve")) > 0; }));
    // The selected script is already running, so it can't be started again.
    EXPECT_FALSE(workspace->canRunSelectedScript());

    workspace->toggleScript(script("serve"));
    // The stop is asked for at once; the run goes through stopping before stopped.
    EXPECT_EQ(first->status(), RunStatus::stopping());
    ASSERT_TRUE(waitForStatus(first, RunStatus::Kind::stopped));
    // The stopped session is kept under its name.
    EXPECT_EQ(workspace->session(QStringLiteral("serve")), first);

    // A third toggle starts a new session in place of the finished one.
    workspace->toggleScript(script("serve"));
    const auto second = workspace->session(QStringLiteral("serve"));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->status().isActive());
}

TEST_F(ProjectWorkspaceRuns, ClearSessionForgetsOnlyFinishedRuns) {
    auto workspace = openApp(packageJson({{"fail", "x"}, {"serve", "x"}}));
    ASSERT_TRUE(workspace);
    const auto failing = workspace->startScript(script("fail"), false).value();
    const auto serving = workspace->startScript(script("serve"), false).value();
    ASSERT_TRUE(waitForStatus(failing, RunStatus::Kind::failed));
    // The fake "fail" script ends with exit code 3.
    EXPECT_EQ(failing->status(), RunStatus::failed(3));
    EXPECT_EQ(idsOf(workspace->failedSessions()), QStringList{"fail"});

    // Clearing leaves the active "serve" and ignores the unknown "missing"; only the failed run
    // goes.
    workspace->clearSession(QStringLiteral("serve"));
    workspace->clearSession(QStringLiteral("fail"));
    workspace->clearSession(QStringLiteral("missing"));
    EXPECT_TRUE(workspace->failedSessions().isEmpty());
    // One session, "serve", remains.
    EXPECT_EQ(workspace->sessions().size(), 1u);
    EXPECT_EQ(workspace->session(QStringLiteral("serve")), serving);
}

TEST_F(ProjectWorkspaceRuns, OrphanRunsAreListedByNameAfterTheListedScriptsWhileActive) {
    auto workspace =
        openApp(packageJson({{"dev", "x"}, {"test", "x"}, {"lint", "x"}, {"build", "x"}}));
    ASSERT_TRUE(workspace);
    for (const char* name : {"test", "lint", "build", "dev"})
        ASSERT_TRUE(workspace->startScript(script(name), false));
    workspace->setSelectedScriptID(QStringLiteral("test"));

    // The new package.json keeps only "dev" among the running scripts; "test", "lint" and "build"
    // become runs without a listed script.
    test::replaceFile(workspace->folderURL() + QStringLiteral("/package.json"),
                      packageJson({{"dev", "x"}, {"fresh", "x"}}));
    ASSERT_TRUE(waitUntil([&] { return workspace->project().scripts.size() == 2; }));
    // The selected script is gone but still running, so the selection stays.
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("test"));
    // Orphans are ordered by name, not by start order (test, lint, build).
    EXPECT_EQ(idsOf(workspace->orphanSessions()), (QStringList{"build", "lint", "test"}));
    // Listed runs come first, then the orphans.
    EXPECT_EQ(idsOf(workspace->activeSessions()), (QStringList{"dev", "build", "lint", "test"}));
    EXPECT_EQ(idsOf(workspace->menuBarSessions()), (QStringList{"dev", "build", "lint", "test"}));
    // Only the run whose script is still in package.json counts as listed.
    EXPECT_EQ(idsOf(workspace->listedSessions()), QStringList{"dev"});

    const auto lint = workspace->session(QStringLiteral("lint"));
    // An orphan that stops leaves the orphan list, but its session is kept.
    lint->forceKill();
    ASSERT_TRUE(waitForStatus(lint, RunStatus::Kind::stopped));
    EXPECT_EQ(idsOf(workspace->orphanSessions()), (QStringList{"build", "test"}));
    EXPECT_TRUE(workspace->sessions().count(QStringLiteral("lint")));
}

// A name package.json holds twice: the list shows the first command while every package
// manager runs another, so it is not run; a run from before the repetition counts once.
TEST_F(ProjectWorkspaceRuns, RepeatedScriptNameIsNotRunAndItsRunCountsOnce) {
    // The run started before the repeated name appears must be counted once afterwards.
    auto workspace = openApp("{\"scripts\": {\"serve\": \"a\", \"fail\": \"b\"}}");
    ASSERT_TRUE(workspace);
    const auto serving = workspace->startScript(script("serve"), false).value();

    test::replaceFile(workspace->folderURL() + QStringLiteral("/package.json"),
                      "{\"scripts\": {\"serve\": \"a\", \"fail\": \"b\", \"serve\": \"c\"}}");
    // The reloaded list holds three entries, "serve" twice.
    ASSERT_TRUE(waitUntil([&] { return workspace->project().scripts.size() == 3; }));
    EXPECT_EQ(idsOf(workspace->listedSessions()), QStringList{"serve"});
    EXPECT_EQ(idsOf(workspace->activeSessions()), QStringList{"serve"});
    EXPECT_EQ(idsOf(workspace->menuBarSessions()), QStringList{"serve"});

    serving->forceKill();
    ASSERT_TRUE(waitForStatus(serving, RunStatus::Kind::stopped));
    // The refusal is the same whether the start is selected or not, and the stopped session is
    // kept.
    for (const bool select : {false, true}) {
        const StartResult refused = workspace->startScript(script("serve"), select);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), StartError::repeatedInPackageJSON(QStringLiteral("serve")));
        EXPECT_EQ(refused.error().message(),
                  QStringLiteral("package.json holds “serve” more than once; remove the "
                                 "duplicate to run this script."));
        EXPECT_EQ(workspace->session(QStringLiteral("serve")), serving);
    }
    // toggleScript reports the same refusal in the banner.
    workspace->toggleScript(script("serve"));
    EXPECT_EQ(workspace->errorMessage(),
              QStringLiteral("package.json holds “serve” more than once; remove the duplicate "
                             "to run this script."));
    // A name not repeated still runs.
    EXPECT_TRUE(workspace->startScript(script("fail"), false));
}

// With "scripts" itself twice, the managers read scripts the list doesn't show: none runs.
TEST_F(ProjectWorkspaceRuns, NoScriptRunsWhenPackageJSONHoldsScriptsTwice) {
    // Every script is refused, even "serve", which appears in only one of the two objects.
    auto workspace = openApp(R"({"scripts": {"ok": "a", "serve": "b"}, "scripts": {"ok": "c"}})");
    ASSERT_TRUE(workspace);
    for (const char* name : {"ok", "serve"}) {
        SCOPED_TRACE(name);
        const StartResult refused = workspace->startScript(script(name), true);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), StartError::repeatedInPackageJSON(QStringLiteral("scripts")));
        EXPECT_EQ(refused.error().message(),
                  QStringLiteral("package.json holds “scripts” more than once; remove the "
                                 "duplicate to run this script."));
    }
    EXPECT_TRUE(workspace->sessions().empty());
    // No process of "ok" was ever recorded.
    EXPECT_EQ(area.pidOf(QStringLiteral("ok")), 0);
}

// Activity is ranked needsInput over failed over running over idle: answering "ask" falls back to
// failed, clearing the failure to running, and stopping "serve" to idle.
TEST_F(ProjectWorkspaceRuns, ProjectActivityPrecedence) {
    auto workspace = openApp(packageJson({{"fail", "x"}, {"ask", "x"}, {"serve", "x"}}));
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::idle);

    const auto serving = workspace->startScript(script("serve"), false).value();
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::running);
    const auto failing = workspace->startScript(script("fail"), false).value();
    ASSERT_TRUE(waitForStatus(failing, RunStatus::Kind::failed));
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::failed);

    const auto asking = workspace->startScript(script("ask"), false).value();
    ASSERT_TRUE(waitUntil([&] { return asking->isWaitingForInput(); }));
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::needsInput);

    asking->sendInput("y\n");
    ASSERT_TRUE(waitForStatus(asking, RunStatus::Kind::succeeded));
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::failed);
    workspace->clearSession(QStringLiteral("fail"));
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::running);
    serving->forceKill();
    ASSERT_TRUE(waitForStatus(serving, RunStatus::Kind::stopped));
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::idle);
}

TEST_F(ProjectWorkspaceRuns, RunChangesReachObserversOnALaterTurnUntilShutDown) {
    auto workspace = openApp(packageJson({{"serve", "x"}}));
    ASSERT_TRUE(workspace);
    int announcements = 0;
    QObject::connect(workspace.get(), &ProjectWorkspace::changed, [&] { ++announcements; });
    const auto serving = workspace->startScript(script("serve"), false).value();
    const int direct = announcements;
    // startScript itself announces once, before returning.
    EXPECT_EQ(direct, 1);
    // The run's own changes reach observers on later turns of the main queue.
    ASSERT_TRUE(waitUntil([&] { return announcements > direct; }));
    ASSERT_TRUE(waitUntil([&] { return area.pidOf(QStringLiteral("serve")) > 0; }));

    workspace->shutDown();
    // Counted from zero after shutDown, so only announcements delivered after it count.
    announcements = 0;
    ASSERT_TRUE(waitForStatus(serving, RunStatus::Kind::stopped));
    // The run's changes were handed to the main queue as they came; what comes after them
    // there finds every one of them delivered.
    bool drained = false;
    // Posted after the run's changes, so once it runs, every earlier change has been delivered; a
    // count still at zero shows shutDown cut them off.
    postToMainQueue([&] { drained = true; });
    ASSERT_TRUE(waitUntil([&] { return drained; }));
    EXPECT_EQ(announcements, 0);
    // The fake manager's process must be gone, not only its session marked stopped.
    EXPECT_TRUE(
        waitUntil([&] { return test::processIsGone(area.pidOf(QStringLiteral("serve"))); }));
}

// -- The project terminal -------------------------------------------------------------------

// The environment a process was started with.
QMap<QString, QString> startEnvironment(pid_t pid) {
    // /proc/PID/environ holds NUL-separated NAME=VALUE entries; each is split at its first '=', so
    // a value may itself hold '=', and an entry with no name is skipped. An unreadable file gives
    // an empty map.
    QMap<QString, QString> environment;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromUtf8(entry.left(equals)),
                               QString::fromUtf8(entry.mid(equals + 1)));
    }
    return environment;
}

TEST_F(ProjectWorkspaceRuns, TerminalLifecycle) {
    auto workspace = openApp(packageJson({{"dev", "x"}}));
    ASSERT_TRUE(workspace);
    workspace->showTerminal();
    const auto shell = workspace->terminalSession();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->kind(), ScriptRunSession::Kind::shell);
    EXPECT_TRUE(workspace->isTerminalVisible());
    workspace->setTerminalVisible(false);
    // Showing the terminal again reuses the same shell rather than starting another.
    workspace->showTerminal();
    EXPECT_EQ(workspace->terminalSession(), shell);
    EXPECT_TRUE(workspace->isTerminalVisible());
    // The terminal shell is not among the script sessions.
    EXPECT_TRUE(workspace->sessions().empty());

    // The shell starts in the project folder with the tool PATH and SHELL (a login profile may
    // change PATH afterwards, so the environment it was given is read from /proc).
    const pid_t pid = shell->processIdentifier();
    ASSERT_GT(pid, 0);
    QMap<QString, QString> environment;
    // Until the exec the child still shows the test's own environment.
    ASSERT_TRUE(waitUntil([&] {
        environment = startEnvironment(pid);
        return environment.contains(QStringLiteral("PLOVERKIT_TEST_PIDS"));
    }));
    // PATH is exactly the resolver's search folders joined with ':', the area's bin folder first.
    EXPECT_EQ(environment.value(QStringLiteral("PATH")),
              area.resolver().searchDirectories().join(u':'));
    EXPECT_TRUE(environment.value(QStringLiteral("PATH")).startsWith(area.bin() + u':'));
    EXPECT_EQ(environment.value(QStringLiteral("SHELL")), loginShellPath());
    // The shell's working folder is the project folder.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(),
              workspace->folderURL());

    // A command in the shell makes the project busy; the idle shell counts as nothing.
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::idle);
    // Input goes to the shell as typed, newline included.
    shell->sendInput("sleep 30\n");
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));
    // The busy shell is listed under the terminal's fixed id and makes the project running, but
    // never failed.
    EXPECT_EQ(idsOf(workspace->busyTerminalSessions()), QStringList{ScriptRunSession::kTerminalId});
    EXPECT_EQ(workspace->projectActivity(), ProjectActivity::running);
    EXPECT_TRUE(workspace->failedSessions().isEmpty());

    // A restart makes a new session, keeps the terminal shown, and ends the old shell.
    workspace->restartTerminal();
    const auto restarted = workspace->terminalSession();
    ASSERT_TRUE(restarted);
    EXPECT_NE(restarted, shell);
    EXPECT_TRUE(workspace->isTerminalVisible());
    ASSERT_TRUE(waitUntil([&] { return !shell->status().isActive(); }));
    EXPECT_TRUE(restarted->status().isActive());

    // Closing forgets the session and hides the terminal; the shell's process then ends.
    workspace->closeTerminal();
    EXPECT_FALSE(workspace->terminalSession());
    EXPECT_FALSE(workspace->isTerminalVisible());
    ASSERT_TRUE(waitUntil([&] { return !restarted->status().isActive(); }));
}

} // namespace
} // namespace ploverkit
