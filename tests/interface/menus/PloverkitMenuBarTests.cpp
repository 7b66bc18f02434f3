// The menu bar over a real model with real runs: for each state of the model, every item's
// title, shortcut, presence, enabling and check mark, and what choosing an item does.
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/menus/MenuTestSupport.h"
#include "model/WorkspaceTestSupport.h"
#include "support/MainQueueDrain.h"

#include <QMenuBar>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Expected File menu with no project open: Close All Projects is disabled with nothing to close,
// while Close stays enabled because the fixture makes the main window the key window.
const QString kFileNoProject = QStringLiteral("Open Project…\tCtrl+O\n"
                                              "---\n"
                                              "Close\tCtrl+W\n"
                                              "Close All Projects\tCtrl+Alt+W (disabled)\n");
// Expected Scripts menu with no project: every item is disabled, and no Stop Selected Script line
// appears because that item is only present while the selected script runs.
const QString kScriptsNoProject = QStringLiteral("Run Selected Script\tCtrl+R (disabled)\n"
                                                 "---\n"
                                                 "Clear Selected Run (disabled)\n"
                                                 "---\n"
                                                 "Hide All Scripts (disabled)\n"
                                                 "Show All Scripts (disabled)\n"
                                                 "---\n"
                                                 "Show Terminal\tCtrl+` (disabled)\n");
// Expected Window menu for zero or one project: no tab items are listed at all, so only the two
// disabled tab-switching items and a divider remain; tests reuse it both before opening and after
// closing back down to one tab.
const QString kWindowOneTab = QStringLiteral("Show Previous Tab\tCtrl+Shift+Tab (disabled)\n"
                                             "Show Next Tab\tCtrl+Tab (disabled)\n"
                                             "---\n");

// Each test gets a fresh area, store, model, delegate and bar, so no state carries between tests.
class MenuBarTest : public ::testing::Test {
protected:
    MenuBarTest() {
        // The fake manager goes in before the model is built from the area's resolver.
        area.installFakeManager();
        model = std::make_unique<AppModel>(store, area.resolver());
        // The hook approves any list, so closing projects with live runs proceeds without a
        // prompt.
        model->confirmStopping = [](const WorkspaceList&) { return true; };
        // The delegate gets the model before the menu bar is built, since the bar is handed the
        // delegate.
        delegate.setModel(model.get());
        // Allocated with new and not deleted here: the bar deletes it, so the fixture must never
        // free it.
        menus = new PloverkitMenuBar(bar, *model, delegate, QStringLiteral("/opt/p/ploverkit"));
        // A main key window is what makes Close enabled in the no-project expectations; settle()
        // lets the menus show it before any test looks.
        model->setKeyWindow(KeyWindow::main);
        settle();
    }
    ~MenuBarTest() override {
        // Runs are killed and awaited before the model is destroyed, so no session outlives the
        // model it reports to.
        model->forceKillAllSessions();
        waitUntil([&] { return !model->hasActiveSessions(); });
    }

    // Lets the menus catch up with the model's last announcement: a workspace's change
    // reaches the model, and the model's the menus, on later turns of the main queue.
    void settle() { ASSERT_TRUE(drainMainQueue()); }

    // Writes the project folder, opens it, records it as recent so Open Recent lists it, and
    // settles before returning the workspace.
    std::shared_ptr<ProjectWorkspace> open(const QString& name, const QByteArray& json) {
        const QString folder = area.project(name, json);
        auto opened = model->openProject(folder, true);
        model->rememberRecentProject(folder);
        settle();
        return opened.value();
    }
    // Two scripts, serve and ok; serve ends up selected, which the run tests rely on.
    std::shared_ptr<ProjectWorkspace> openServeProject(const QString& name) {
        return open(name, packageJson({{"serve", "serve"}, {"ok", "ok"}}));
    }

    QString describe(const QString& title) const {
        const QMenu* menu = menuTitled(bar, title);
        // A missing menu yields readable text such as "(no menu Scripts)", so a comparison fails
        // instead of dereferencing null.
        return menu ? describeMenu(*menu) : QStringLiteral("(no menu %1)").arg(title);
    }
    QAction* item(const QString& menu, const QString& title) const {
        // The menu itself must exist, since its pointer is dereferenced unchecked; a missing item
        // gives null, which tests use to check an item's presence.
        return itemTitled(*menuTitled(bar, menu), title);
    }
    void choose(const QString& menu, const QString& title) {
        QAction* action = item(menu, title);
        // A fatal assertion here ends only this helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
        settle();
    }

    // Members are destroyed in reverse order: the bar (and with it the menus) first, then the
    // delegate and model, and the area last, so the menus never outlive the model.
    TestArea area;
    MemoryPreferencesStore store;
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    QMenuBar bar;
    // Kept only so the menus stay reachable; never dereferenced by the tests.
    PloverkitMenuBar* menus = nullptr; // owned by the bar
};

// Titles are read raw, so each keeps its ampersand mnemonic marker.
TEST_F(MenuBarTest, TheMenusInTheirOrderWithNoProjectOpen) {
    QStringList titles;
    for (QAction* action : bar.actions())
        titles << action->text();
    // Each title has its mnemonic (Alt+P, Alt+F, Alt+S, Alt+W), as desktop menus have.
    EXPECT_EQ(titles, QStringList({"&Ploverkit", "&File", "&Scripts", "&Window"}));

    // The agent permission starts allowed, hence the check mark; Check for Updates is disabled in
    // this setup.
    EXPECT_EQ(describe("Ploverkit"), QStringLiteral("About Ploverkit\n"
                                                    "Check for Updates… (disabled)\n"
                                                    "---\n"
                                                    "✓ Allow Agent Control\n"
                                                    "Connect an Agent\n"
                                                    "  Copy Command for Claude Code\n"
                                                    "  Copy Command for Codex\n"
                                                    "  Copy MCP Server Settings\n"
                                                    "  ---\n"
                                                    "  Copy Command-Line Path\n"
                                                    "---\n"
                                                    "Quit Ploverkit\tCtrl+Q\n"));
    // Ctrl+Q goes to the program while a terminal has the focus; Ctrl+Shift+Q quits there too.
    EXPECT_EQ(item("Ploverkit", "Quit Ploverkit")->shortcuts(),
              QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+Q")),
                                   QKeySequence(QStringLiteral("Ctrl+Shift+Q"))}));
    // Saves an image of the menu for a person to inspect; nothing is compared.
    saveScreenshotAtNaturalSize(*menuTitled(bar, "Ploverkit"), QStringLiteral("menu-ploverkit"));
    EXPECT_EQ(describe("File"), kFileNoProject);
    EXPECT_EQ(describe("Scripts"), kScriptsNoProject);
    EXPECT_EQ(describe("Window"), kWindowOneTab);

    // Without a key window the Close item has nothing to close.
    model->setKeyWindow(KeyWindow::none);
    // Settling is needed because the menus learn of the key window change on a later turn of the
    // main queue.
    settle();
    EXPECT_TRUE(describe("File").contains(QStringLiteral("\nClose\tCtrl+W (disabled)\n")));
}

// With one project, Close shuts the window and keeps the project; with two it splits into Close
// Tab and Close Window.
TEST_F(MenuBarTest, OneProjectClosesTheWindowAndTwoCloseTheTab) {
    const auto web = openServeProject("web");
    EXPECT_EQ(describe("File"), QStringLiteral("Open Project…\tCtrl+O\n"
                                               "Open Recent\n"
                                               "  web\n"
                                               "  ---\n"
                                               "  Clear Recent Projects\n"
                                               "---\n"
                                               "Close\tCtrl+W\n"
                                               "Close All Projects\tCtrl+Alt+W\n"));
    EXPECT_EQ(describe("Window"), kWindowOneTab);
    int windowCloses = 0;
    // The hook counts calls instead of closing a real window.
    model->closeKeyWindow = [&] { ++windowCloses; };
    choose("File", "Close");
    EXPECT_EQ(windowCloses, 1);
    // The project is still open, so Close went to the window, not the workspace.
    EXPECT_EQ(model->workspaces().size(), 1);

    // A name with an ampersand is shown as it is, not as a keyboard mnemonic.
    const auto rd = openServeProject("R&D");
    EXPECT_EQ(describe("File"), QStringLiteral("Open Project…\tCtrl+O\n"
                                               "Open Recent\n"
                                               "  R&&D\n"
                                               "  web\n"
                                               "  ---\n"
                                               "  Clear Recent Projects\n"
                                               "---\n"
                                               "Close Tab\tCtrl+W\n"
                                               "Close Window\tCtrl+Shift+W\n"
                                               "Close All Projects\tCtrl+Alt+W\n"));
    EXPECT_EQ(describe("Window"), QStringLiteral("Show Previous Tab\tCtrl+Shift+Tab\n"
                                                 "Show Next Tab\tCtrl+Tab\n"
                                                 "---\n"
                                                 "web\tCtrl+1\n"
                                                 "✓ R&&D\tCtrl+2\n"
                                                 "---\n"));

    // Close Window goes to the same hook, taking the count from 1 to 2, and closes no project.
    choose("File", "Close Window");
    EXPECT_EQ(windowCloses, 2);
    // Close Tab closes the active tab, the last opened R&D, leaving only web.
    choose("File", "Close Tab");
    ASSERT_EQ(model->workspaces().size(), 1);
    EXPECT_EQ(model->workspaces().front(), web);
    EXPECT_EQ(describe("Window"), kWindowOneTab);

    // With nothing left, Close All Projects disables itself.
    choose("File", "Close All Projects");
    EXPECT_TRUE(model->workspaces().isEmpty());
    EXPECT_TRUE(describe("File").contains(QStringLiteral("Close All Projects\tCtrl+Alt+W "
                                                         "(disabled)")));
}

// Closing all projects keeps the recent list, so its web item can reopen the same folder.
TEST_F(MenuBarTest, RecentProjectsOpenAndClear) {
    const auto web = openServeProject("web");
    const QString folder = web->folderURL();
    model->closeAllProjects();
    settle();
    // itemTitled searches submenus, so the recent item is found inside Open Recent.
    choose("File", "web");
    ASSERT_EQ(model->workspaces().size(), 1);
    EXPECT_EQ(model->workspaces().front()->folderURL(), folder);

    // Clearing removes the Open Recent submenu itself, not just its entries.
    choose("File", "Clear Recent Projects");
    EXPECT_FALSE(describe("File").contains(QStringLiteral("Open Recent")));
    EXPECT_EQ(item("File", "Open Recent"), nullptr);

    // Opening a project brings the submenu back.
    model->openProjects({area.project("shop", packageJson({{"serve", "serve"}}))});
    settle();
    EXPECT_TRUE(describe("File").contains(QStringLiteral("Open Recent\n  shop\n")));

    // A long folder name shows whole, never shortened in the middle.
    const QString longName =
        QStringLiteral("a-folder-whose-name-runs-on-") + QString(90, u'x') + QStringLiteral("-end");
    model->openProjects({area.project(longName, packageJson({{"serve", "serve"}}))});
    settle();
    EXPECT_TRUE(describe("File").contains(QStringLiteral("Open Recent\n  ") + longName + u'\n'));
}

TEST_F(MenuBarTest, TwelveProjectsHaveNineNumberedItemsAndTheTabsWrap) {
    QList<std::shared_ptr<ProjectWorkspace>> projects;
    for (int i = 1; i <= 12; ++i)
        projects << openServeProject(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
    // Only the first nine tabs get numbered items with Ctrl+1 to Ctrl+9; p10 to p12 get none.
    const QString window = describe("Window");
    EXPECT_TRUE(window.contains(QStringLiteral("\np01\tCtrl+1\n")));
    EXPECT_TRUE(window.contains(QStringLiteral("\np09\tCtrl+9\n---\n")));
    EXPECT_FALSE(window.contains(QStringLiteral("p10")));
    // The last opened, p12, is active and has no item, so no line carries a mark.
    EXPECT_EQ(window.count(QStringLiteral("✓")), 0) << "the active twelfth has no item";

    // The last tab is active: the next one is the first.
    choose("Window", "Show Next Tab");
    EXPECT_EQ(model->activeWorkspace(), projects.front());
    EXPECT_TRUE(describe("Window").contains(QStringLiteral("\n✓ p01\tCtrl+1\n")));
    // Previous from the first wraps back to the last, p12.
    choose("Window", "Show Previous Tab");
    EXPECT_EQ(model->activeWorkspace(), projects.back());

    choose("Window", "p03");
    EXPECT_EQ(model->activeWorkspace(), projects[2]);
    // Choosing the marked item leaves the tab and its mark as they are.
    QAction* marked = item("Window", "p03");
    // trigger() would toggle a plain checkable action, so the mark must survive whatever that
    // toggle does.
    marked->trigger();
    settle();
    EXPECT_EQ(model->activeWorkspace(), projects[2]);
    EXPECT_TRUE(marked->isChecked());
}

TEST_F(MenuBarTest, TheSelectedRunFromItsStartToItsEnd) {
    const auto web = openServeProject("web");
    EXPECT_EQ(describe("Scripts"), QStringLiteral("Run Selected Script\tCtrl+R\n"
                                                  "---\n"
                                                  "Clear Selected Run (disabled)\n"
                                                  "---\n"
                                                  "Hide All Scripts\n"
                                                  "Show All Scripts (disabled)\n"
                                                  "---\n"
                                                  "Show Terminal\tCtrl+`\n"));
    // serve is selected when the project opens, so Run Selected Script starts it.
    ASSERT_EQ(web->selectedScriptID(), QStringLiteral("serve"));

    choose("Scripts", "Run Selected Script");
    // The run's start reaches the menus later, so the test polls until the Stop item appears.
    ASSERT_TRUE(waitUntil([&] { return item("Scripts", "Stop Selected Script") != nullptr; }));
    // While running, Run is disabled and Stop is present with Ctrl+.; Clear stays disabled until
    // the run ends.
    EXPECT_EQ(describe("Scripts"), QStringLiteral("Run Selected Script\tCtrl+R (disabled)\n"
                                                  "Stop Selected Script\tCtrl+.\n"
                                                  "---\n"
                                                  "Clear Selected Run (disabled)\n"
                                                  "---\n"
                                                  "Hide All Scripts\n"
                                                  "Show All Scripts (disabled)\n"
                                                  "---\n"
                                                  "Show Terminal\tCtrl+`\n"));

    saveScreenshotAtNaturalSize(*menuTitled(bar, "Scripts"),
                                QStringLiteral("menu-scripts-running"));
    choose("Scripts", "Stop Selected Script");
    // Stopping removes the Stop item and leaves the run in the stopped state.
    ASSERT_TRUE(waitUntil([&] { return item("Scripts", "Stop Selected Script") == nullptr; }));
    EXPECT_EQ(web->selectedSession()->status(), RunStatus::stopped());
    // Clear and Run become enabled only after the stopped run is announced, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return item("Scripts", "Clear Selected Run")->isEnabled(); }));
    EXPECT_TRUE(item("Scripts", "Run Selected Script")->isEnabled());

    // Clearing drops the selected session, which disables Clear again.
    choose("Scripts", "Clear Selected Run");
    EXPECT_EQ(web->selectedSession(), nullptr);
    EXPECT_FALSE(item("Scripts", "Clear Selected Run")->isEnabled());

    // With every script hidden, Hide All is disabled and Show All enabled; showing them all
    // empties the hidden set.
    choose("Scripts", "Hide All Scripts");
    EXPECT_FALSE(item("Scripts", "Hide All Scripts")->isEnabled());
    EXPECT_TRUE(item("Scripts", "Show All Scripts")->isEnabled());
    choose("Scripts", "Show All Scripts");
    EXPECT_TRUE(web->hiddenScripts().isEmpty());
}

TEST_F(MenuBarTest, ARunThatCannotStartShowsItsErrorInTheProject) {
    // The declared manager is not installed.
    const auto web =
        open("web", packageJson({{"serve", "serve"}}, "\"packageManager\": \"pnpm@9.0.0\", "));
    choose("Scripts", "Run Selected Script");
    // The start error lands on the workspace as its message, and no session is created.
    ASSERT_TRUE(web->errorMessage().has_value());
    EXPECT_EQ(*web->errorMessage(), StartError::missingTool(PackageManager::pnpm).message());
    EXPECT_TRUE(web->sessions().empty());
}

TEST_F(MenuBarTest, RunningASelectedSectionHeadingDoesNothing) {
    // The heading entry has an empty command; selecting and running it starts nothing and sets no
    // error.
    const auto web = open("web", packageJson({{":::: Servers ::::", ""}, {"serve", "serve"}}));
    web->setSelectedScriptID(QStringLiteral(":::: Servers ::::"));
    settle();
    choose("Scripts", "Run Selected Script");
    EXPECT_TRUE(web->sessions().empty());
    EXPECT_FALSE(web->errorMessage().has_value());
}

TEST_F(MenuBarTest, TheTerminalItemShowsAndHidesTheProjectTerminal) {
    const auto web = openServeProject("web");
    // Showing the terminal creates a shell session and renames the item to Hide Terminal.
    choose("Scripts", "Show Terminal");
    EXPECT_TRUE(web->isTerminalVisible());
    ASSERT_NE(web->terminalSession(), nullptr);
    EXPECT_NE(item("Scripts", "Hide Terminal"), nullptr);

    const auto shell = web->terminalSession();
    choose("Scripts", "Hide Terminal");
    EXPECT_FALSE(web->isTerminalVisible());
    // Hiding keeps the same session object; only its visibility changes.
    EXPECT_EQ(web->terminalSession(), shell) << "hiding keeps the shell";
    EXPECT_NE(item("Scripts", "Show Terminal"), nullptr);
    web->closeTerminal();
}

// The permission starts allowed, so the first choice denies it and stores "denied".
TEST_F(MenuBarTest, AllowAgentControlFollowsAndSetsThePermission) {
    choose("Ploverkit", "Allow Agent Control");
    EXPECT_EQ(model->agentPermission(), AgentPermission::denied);
    EXPECT_EQ(store.value(QStringLiteral("agentPermission")).toString(), QStringLiteral("denied"));
    EXPECT_FALSE(item("Ploverkit", "Allow Agent Control")->isChecked());

    choose("Ploverkit", "Allow Agent Control");
    EXPECT_EQ(model->agentPermission(), AgentPermission::allowed);
    // Allowing removes the stored key rather than writing "allowed", so allowed is kept as the
    // absence of a value.
    EXPECT_TRUE(store.value(QStringLiteral("agentPermission")).isUndefined());
    EXPECT_TRUE(item("Ploverkit", "Allow Agent Control")->isChecked());
}

} // namespace
