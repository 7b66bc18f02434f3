// The main window worked with the keyboard alone, on an X server with a window manager and
// real keys: Tab to the project menu and its package-manager choice, Tab to the list and
// Shift+F10 for a row's menu, the Menu key for a tab's menu, Ctrl+Shift+F6 out of the
// project terminal, and Tab through the tray's panel. The screenshots show the focus rings.
#include "Ploverkit/interface/app/KeyWindowTracker.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/MenuBarRowControl.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/realinput/WindowScreenshot.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"
#include "support/BlockedCall.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class KeyboardRealInput : public InterfaceModelTest {
protected:
    ~KeyboardRealInput() override {
        for (QWidget* popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();
    }

    // A project whose lock files name two managers: nothing runs until one is chosen.
    std::shared_ptr<ProjectWorkspace> openUndecided(const QString& name) {
        const QString folder =
            area.project(name, packageJson({{"dev", "dev"}, {"lint", "lint"}, {"test", "test"}}));
        writeFile(folder + QStringLiteral("/package-lock.json"), "{}");
        writeFile(folder + QStringLiteral("/pnpm-lock.yaml"), "lockfileVersion: '9.0'\n");
        auto opened = model->openProject(folder, true);
        EXPECT_TRUE(opened.hasValue());
        return opened ? opened.value() : nullptr;
    }
    bool showWindow() {
        return showActive(window, {40, 40}, [&] { return model->keyWindow() == KeyWindow::main; });
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Presses `key` until `reached` holds, up to `most` times; each press waits for the
    // focus (or the highlighted item) to move on before the next, and one that moves
    // nothing ends the attempt.
    bool pressUntil(const QString& key, const std::function<bool()>& reached,
                    const std::function<const void*()>& where, int most) {
        for (int press = 0; press < most && !reached(); ++press) {
            const void* before = where();
            xdotool({QStringLiteral("key"), key});
            if (!waitUntil([&] { return where() != before || reached(); }, 10000))
                return false;
        }
        return reached();
    }
    bool tabTo(const QWidget* target, const QString& key = QStringLiteral("Tab")) {
        return pressUntil(
            key, [&] { return focused() == target; }, [] { return focused(); }, 24);
    }
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static QString highlighted() {
        QMenu* menu = openMenu();
        return menu && menu->activeAction() ? menu->activeAction()->text() : QString();
    }
    bool highlight(const QString& text) {
        return pressUntil(
            QStringLiteral("Down"), [&] { return highlighted() == text; },
            [] {
                return openMenu() ? static_cast<const void*>(openMenu()->activeAction()) : nullptr;
            },
            12);
    }
    void screenshot(const QString& name) const { saveWindowScreenshot(window, name); }

    TestWindowManager windowManager;
    PloverkitAppDelegate delegate;
    MainWindow window{*model, delegate};
    KeyWindowTracker tracker{*model, &window};
};

TEST_F(KeyboardRealInput, TabReachesTheProjectMenuAndItsPackageManagerChoice) {
    const auto project = openUndecided(QStringLiteral("storefront"));
    ASSERT_TRUE(project);
    ASSERT_FALSE(project->project().detectedManager);
    ASSERT_TRUE(showWindow());

    auto* title = window.findChild<QWidget*>(QStringLiteral("projectTitle"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(tabTo(title)) << "Tab never reached the project menu";
    screenshot(QStringLiteral("keyboard-tab-to-project-menu.png"));

    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([] { return openMenu() && openMenu()->objectName() == "projectMenu"; }));
    EXPECT_EQ(highlighted(), QStringLiteral("Open Project…"));
    ASSERT_TRUE(highlight(QStringLiteral("Package Manager")));
    QMenu* projectMenu = openMenu();
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    ASSERT_TRUE(waitUntil([&] { return openMenu() && openMenu() != projectMenu; }));
    ASSERT_TRUE(highlight(QStringLiteral("pnpm")));
    screenshot(QStringLiteral("keyboard-package-manager-choice.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return project->managerOverride() == PackageManager::pnpm; }));
    EXPECT_TRUE(waitUntil([] { return !openMenu(); }));
    // The focus is back on the title, and Shift+Tab goes back the way it came.
    EXPECT_TRUE(waitUntil([&] { return focused() == title; }));
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
    EXPECT_TRUE(waitUntil([&] { return focused() && focused()->objectName() == "sidebarToggle"; }));
}

TEST_F(KeyboardRealInput, ShiftF10OpensARowsMenuAndTheMenuKeyATabsMenu) {
    const auto web = open(QStringLiteral("web"));
    const auto api = open(QStringLiteral("api"));
    model->setActiveWorkspaceID(web->folderURL());
    web->setSelectedScriptID(QStringLiteral("serve"));
    ASSERT_TRUE(showWindow());

    auto* list = window.findChild<ScriptSidebar*>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(tabTo(list)) << "Tab never reached the list of scripts";
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    ASSERT_TRUE(waitUntil([&] { return web->selectedScriptID() == QStringLiteral("fail"); }));
    screenshot(QStringLiteral("keyboard-list-row-focus.png"));

    xdotool({QStringLiteral("key"), QStringLiteral("shift+F10")});
    ASSERT_TRUE(
        waitUntil([] { return openMenu() && openMenu()->objectName() == "scriptRowMenu"; }));
    EXPECT_EQ(highlighted(), QStringLiteral("Run"));
    ASSERT_TRUE(highlight(QStringLiteral("Hide Script")));
    screenshot(QStringLiteral("keyboard-row-menu.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return web->hiddenScriptIDs().contains(QStringLiteral("fail")); }));

    // Back to the tabs; the Menu key opens the focused tab's menu below it.
    ProjectTab* apiTab = nullptr;
    for (ProjectTab* tab : window.findChildren<ProjectTab*>())
        if (tab->workspace() == api)
            apiTab = tab;
    ASSERT_TRUE(apiTab);
    ASSERT_TRUE(tabTo(apiTab, QStringLiteral("shift+Tab")));
    xdotool({QStringLiteral("key"), QStringLiteral("Menu")});
    ASSERT_TRUE(
        waitUntil([] { return openMenu() && openMenu()->objectName() == "projectTabMenu"; }));
    EXPECT_EQ(highlighted(), QStringLiteral("Close Tab"));
    EXPECT_GE(openMenu()->y(), apiTab->mapToGlobal(QPoint(0, apiTab->height())).y() - 1);
    screenshot(QStringLiteral("keyboard-tab-menu.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([] { return !openMenu(); }));
    // Space selects the focused tab's project.
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return model->activeWorkspaceID() == api->folderURL(); }));
}

TEST_F(KeyboardRealInput, CtrlShiftF6TakesTheFocusOutOfTheTerminalWhichKeepsTab) {
    const auto web = open(QStringLiteral("web"));
    ASSERT_TRUE(showWindow());

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")});
    ASSERT_TRUE(waitUntil([&] { return web->terminalSession() && web->isTerminalVisible(); }));
    const auto shell = web->terminalSession();
    ASSERT_TRUE(waitUntil([&] { return shell->status() == RunStatus::running(); }));
    TerminalView* terminal = TerminalView::existing(shell->screen());
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return focused() == terminal; }));
    // The shell at its first prompt, reading what is typed.
    ASSERT_TRUE(waitUntil([&] { return waitsToReadItsTerminal(shell->processIdentifier()); }));

    // Tab and Shift+Tab are the shell's: the focus stays while the keys after them arrive.
    for (const QString& key : {QStringLiteral("Tab"), QStringLiteral("shift+Tab")}) {
        const qsizetype typed = shell->screen().text().count(u'z');
        xdotool({QStringLiteral("key"), key, QStringLiteral("z")});
        ASSERT_TRUE(waitUntil([&] { return shell->screen().text().count(u'z') > typed; }))
            << key.toStdString() << ": " << shell->screen().text().toStdString();
        EXPECT_EQ(focused(), terminal) << key.toStdString();
    }

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F6")});
    // Out of the terminal, as Tab would go elsewhere: round to the window's first control.
    ASSERT_TRUE(waitUntil([&] { return focused() != terminal; }));
    EXPECT_EQ(focused()->objectName(), QStringLiteral("sidebarToggle"));
    screenshot(QStringLiteral("keyboard-out-of-the-terminal.png"));
    // And Shift+Tab goes back in.
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
    EXPECT_TRUE(waitUntil([&] { return focused() == terminal; }));
}

class TrayKeyboardRealInput : public InterfaceModelTest {};

TEST_F(TrayKeyboardRealInput, TabGoesThroughThePanelsControlsAndReturnPressesThem) {
    TestTray tray;
    ASSERT_TRUE(tray.isRunning());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    MenuBarExtra extra(*model, {});
    auto web = open(QStringLiteral("web"));
    const auto serve = start(*web, QStringLiteral("serve"));
    const auto failed = start(*web, QStringLiteral("fail"));
    ASSERT_TRUE(waitUntil([&] {
        return extra.isInserted() && extra.trayIcon().geometry().isValid() &&
               failed->status().kind() == RunStatus::Kind::failed;
    }));

    // The panel opens from the tray (by whatever the desktop offers); its controls are
    // the keyboard's from then on.
    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(clickUntil([&] { return extra.trayIcon().geometry().center(); },
                           [&] { return monitor.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 2; }));
    const QList<const QWidget*> shown = {monitor.rows()[0]->control(), monitor.rows()[1]->control(),
                                         &monitor.openButton(), &monitor.stopAllButton()};
    for (const QWidget* control : shown) {
        ASSERT_TRUE(control);
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == control; }, 10000))
            << control->objectName().toStdString();
    }
    saveWindowScreenshot(monitor, QStringLiteral("keyboard-tray-panel.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return !serve->status().isActive(); }));
}

} // namespace
