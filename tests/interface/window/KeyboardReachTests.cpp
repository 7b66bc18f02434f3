// Every control of the main window within reach of the keyboard: Tab and Shift+Tab go
// through them in the order they show, Space, Return, the Menu key and Shift+F10 work the
// focused one, and each draws its focus ring while the keyboard is in use.
#include "Ploverkit/interface/shared/KeyboardActivation.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/tabs/TabOverflowMenu.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class KeyboardReachTest : public InterfaceModelTest {
protected:
    KeyboardReachTest() {
        qApp->installEventFilter(&activation);
        web = open(QStringLiteral("web"));
        api = open(QStringLiteral("api"));
        model->setActiveWorkspaceID(web->folderURL());
    }
    ~KeyboardReachTest() override {
        FocusRing::setKeyboardInUse(false);
        for (QWidget* popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();
    }

    bool showWindow() {
        window.show();
        window.activateWindow();
        return waitUntil([&] { return window.isActiveWindow(); }, 5000);
    }
    // Keys go to the window, which hands them to the control with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
    }
    // How a person would name the focused control: a tab by its project, a hidden script's
    // row by its script, anything else by its object name.
    static QString nameOf(const QWidget* widget) {
        if (!widget)
            return QStringLiteral("(none)");
        if (const auto* tab = qobject_cast<const ProjectTab*>(widget))
            return QStringLiteral("tab ") + tab->projectName();
        if (widget->objectName() == QLatin1String("hiddenScriptRow"))
            return QStringLiteral("hidden ") + widget->accessibleName().mid(5);
        return widget->objectName();
    }
    QString focused() const { return nameOf(QApplication::focusWidget()); }
    // The names Tab (or Shift+Tab) reaches, `count` presses from where the focus is.
    QStringList walk(int count, bool forwards) {
        QStringList names;
        for (int step = 0; step < count; ++step) {
            press(forwards ? Qt::Key_Tab : Qt::Key_Backtab);
            names << focused();
        }
        return names;
    }
    // The shown control of that name (the empty view and a hidden banner have theirs too).
    QWidget* named(const QString& name) const {
        for (QWidget* widget : window.findChildren<QWidget*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    ScriptSidebar& sidebar() const { return *window.findChild<ScriptSidebar*>(); }
    QMenu* openMenu(const QString& name) const {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->objectName() == name ? menu : nullptr;
    }
    // Every kind of control on the screen at once: a failed run selected, two hidden scripts
    // in the open drawer (hidden as "ask", then "ok", the order they are listed in) and an
    // error over the project, in the shown window.
    void showEveryKindOfControl() {
        const auto failed = start(*web, QStringLiteral("fail"));
        ASSERT_TRUE(waitUntil([&] { return !failed->status().isActive(); }));
        web->setSelectedScriptID(QStringLiteral("fail"));
        web->hideScript(QStringLiteral("ask"));
        web->hideScript(QStringLiteral("ok"));
        web->setErrorMessage(QStringLiteral("The script couldn’t start."));
        ASSERT_TRUE(showWindow());
        sidebar().setHiddenExpanded(true);
        QApplication::processEvents();
    }

    KeyboardActivation activation;
    PloverkitAppDelegate delegate;
    MainWindow window{*model, delegate};
    std::shared_ptr<ProjectWorkspace> web;
    std::shared_ptr<ProjectWorkspace> api;
};

TEST_F(KeyboardReachTest, TabAndShiftTabGoThroughTheControlsInTheOrderTheyShow) {
    ASSERT_NO_FATAL_FAILURE(showEveryKindOfControl());
    // Tab from no control at all starts at the first.
    if (QWidget* initial = QApplication::focusWidget())
        initial->clearFocus();

    const QStringList shown = {QStringLiteral("sidebarToggle"),
                               QStringLiteral("projectTitle"),
                               QStringLiteral("terminalToggle"),
                               QStringLiteral("openProjectButton"),
                               QStringLiteral("tab web"),
                               QStringLiteral("tab api"),
                               QStringLiteral("errorBannerDismiss"),
                               QStringLiteral("scriptSidebar"),
                               QStringLiteral("showAllScriptsRow"),
                               QStringLiteral("hidden ask"),
                               QStringLiteral("hidden ok"),
                               QStringLiteral("hiddenScriptsToggle"),
                               QStringLiteral("copyOutputButton"),
                               QStringLiteral("clearOutputButton"),
                               QStringLiteral("clearRunButton"),
                               QStringLiteral("terminalView")};
    EXPECT_EQ(walk(int(shown.size()), true), shown);
    // The terminal view keeps Tab and Shift+Tab for its program.
    EXPECT_EQ(walk(2, true), QStringList(2, QStringLiteral("terminalView")));
    EXPECT_EQ(walk(1, false), QStringList{QStringLiteral("terminalView")});

    // Backwards from the run's Clear button to the first control, then round to the last.
    named(QStringLiteral("clearRunButton"))->setFocus(Qt::TabFocusReason);
    QStringList backwards = shown.mid(0, shown.size() - 2);
    std::reverse(backwards.begin(), backwards.end());
    backwards << shown.last();
    EXPECT_EQ(walk(int(backwards.size()), false), backwards);

    // Made later than the rest (a new run's header, a third project's tab), controls still
    // come where they show.
    named(QStringLiteral("showAllScriptsRow"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return web->hiddenScriptIDs().isEmpty(); }));
    open(QStringLiteral("docs"));
    model->setActiveWorkspaceID(web->folderURL());
    start(*web, QStringLiteral("serve"));
    web->setSelectedScriptID(QStringLiteral("serve"));
    QApplication::processEvents();
    named(QStringLiteral("openProjectButton"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(8, true),
              (QStringList{QStringLiteral("tab web"), QStringLiteral("tab api"),
                           QStringLiteral("tab docs"), QStringLiteral("errorBannerDismiss"),
                           QStringLiteral("scriptSidebar"), QStringLiteral("copyOutputButton"),
                           QStringLiteral("clearOutputButton"), QStringLiteral("terminalView")}));
}

TEST_F(KeyboardReachTest, SpaceReturnAndTheMenuKeysWorkTheFocusedControl) {
    ASSERT_TRUE(showWindow());
    WorkspaceView& view = window.contentView().workspaceView();

    // A header button: Space and Return press it.
    named(QStringLiteral("sidebarToggle"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !window.contentView().isSidebarVisible(); }));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window.contentView().isSidebarVisible(); }));

    // The project's title opens its menu with the first item ready for Return.
    named(QStringLiteral("projectTitle"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return openMenu(QStringLiteral("projectMenu")); }));
    ASSERT_TRUE(openMenu(QStringLiteral("projectMenu"))->activeAction());
    EXPECT_EQ(openMenu(QStringLiteral("projectMenu"))->activeAction()->text(),
              QStringLiteral("Open Project…"));
    openMenu(QStringLiteral("projectMenu"))->close();

    // A tab: Space selects its project, Shift+F10 opens its menu below it.
    ProjectTab* apiTab = nullptr;
    for (ProjectTab* tab : window.findChildren<ProjectTab*>())
        if (tab->workspace() == api)
            apiTab = tab;
    ASSERT_TRUE(apiTab);
    apiTab->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return model->activeWorkspaceID() == api->folderURL(); }));
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return openMenu(QStringLiteral("projectTabMenu")); }));
    QMenu* tabMenu = openMenu(QStringLiteral("projectTabMenu"));
    EXPECT_EQ(tabMenu->activeAction()->text(), QStringLiteral("Close Tab"));
    EXPECT_GE(tabMenu->y(), apiTab->mapToGlobal(QPoint(0, apiTab->height())).y() - 1);
    tabMenu->close();
    EXPECT_EQ(view.workspace(), api);

    // The list: Shift+F10 opens the menu of the row the keys act on (with nothing selected,
    // the first), Return runs its script as the row's play button does.
    api->setSelectedScriptID(std::nullopt);
    ScriptSidebar& list = sidebar();
    list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list.hasFocus(); }));
    ScriptRow* first = list.cursorRow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->script().name, QStringLiteral("serve"));
    EXPECT_TRUE(first->showsFocusRing());
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return openMenu(QStringLiteral("scriptRowMenu")); }));
    EXPECT_EQ(openMenu(QStringLiteral("scriptRowMenu"))->activeAction()->text(),
              QStringLiteral("Run"));
    openMenu(QStringLiteral("scriptRowMenu"))->close();
    press(Qt::Key_Down);
    EXPECT_EQ(api->selectedScriptID(), QStringLiteral("serve"));
    press(Qt::Key_Down);
    EXPECT_EQ(api->selectedScriptID(), QStringLiteral("fail"));
    EXPECT_TRUE(list.cursorRow()->showsFocusRing());
    EXPECT_FALSE(list.row(QStringLiteral("serve"))->showsFocusRing());
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto run = api->session(QStringLiteral("serve"));
        return run && run->status() == RunStatus::running();
    }));
    press(Qt::Key_Space);
    EXPECT_TRUE(
        waitUntil([&] { return !api->session(QStringLiteral("serve"))->status().isActive(); }));

    // A hidden script's row in the open drawer: Space shows the script again.
    api->hideScript(QStringLiteral("ok"));
    list.setHiddenExpanded(true);
    QApplication::processEvents();
    QWidget* hidden = named(QStringLiteral("hiddenScriptRow"));
    ASSERT_TRUE(hidden);
    hidden->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return api->hiddenScriptIDs().isEmpty(); }));
}

TEST_F(KeyboardReachTest, EachControlDrawsItsFocusRingOnlyWhileTheKeyboardIsInUse) {
    ASSERT_NO_FATAL_FAILURE(showEveryKindOfControl());

    // The pixels of the ring's colour that the focus adds to what a control shows.
    const QColor ring = Palette::accentBlue();
    const auto ringPixels = [&](const QImage& without, const QImage& with) {
        int count = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                const QColor pixel = with.pixelColor(x, y);
                if (pixel != without.pixelColor(x, y) && std::abs(pixel.red() - ring.red()) < 40 &&
                    std::abs(pixel.green() - ring.green()) < 50 && pixel.blue() > 180)
                    ++count;
            }
        return count;
    };
    QList<QWidget*> controls;
    for (const QString& name :
         {QStringLiteral("sidebarToggle"), QStringLiteral("projectTitle"),
          QStringLiteral("terminalToggle"), QStringLiteral("openProjectButton"),
          QStringLiteral("projectTab"), QStringLiteral("errorBannerDismiss"),
          QStringLiteral("scriptSidebar"), QStringLiteral("showAllScriptsRow"),
          QStringLiteral("hiddenScriptRow"), QStringLiteral("hiddenScriptsToggle"),
          QStringLiteral("copyOutputButton"), QStringLiteral("clearRunButton")})
        controls << named(name);
    for (QWidget* control : controls) {
        ASSERT_TRUE(control);
        SCOPED_TRACE(control->objectName().toStdString());
        // The list draws its ring on the row its keys act on.
        const auto drawn = [&]() -> QWidget& {
            if (auto* list = qobject_cast<ScriptSidebar*>(control))
                return *list->cursorRow();
            return *control;
        };
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); }));
        FocusRing::setKeyboardInUse(false);
        const QImage clicked = drawn().grab().toImage();
        FocusRing::setKeyboardInUse(true);
        const QImage keyed = drawn().grab().toImage();
        // Round most of its edge.
        EXPECT_GT(ringPixels(clicked, keyed), drawn().width() + drawn().height());
        control->clearFocus();
        EXPECT_EQ(ringPixels(clicked, drawn().grab().toImage()), 0);
    }
    FocusRing::setKeyboardInUse(true);
    named(QStringLiteral("projectTitle"))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    saveScreenshot(window.grab().toImage(), QStringLiteral("keyboard-focus-ring-title.png"));
    sidebar().setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    saveScreenshot(window.grab().toImage(), QStringLiteral("keyboard-focus-ring-list.png"));
}

TEST_F(KeyboardReachTest, TheOverflowButtonOpensItsListFromTheKeysWithTheFirstProjectReady) {
    for (const char* name : {"docs", "tools", "site", "admin"})
        open(QString::fromLatin1(name));
    ASSERT_TRUE(showWindow());
    TabOverflowMenu& overflow = window.contentView().workspaceView().tabBar().overflowMenu();
    ASSERT_TRUE(waitUntil([&] { return overflow.isVisible(); }));
    overflow.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return overflow.hasFocus(); }));
    const QImage clicked = overflow.grab().toImage();
    FocusRing::setKeyboardInUse(true);
    EXPECT_NE(overflow.grab().toImage(), clicked) << "no focus ring";

    // The list runs a loop of its own while it is open: what it shows is read from there,
    // and it is closed from there.
    for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
        QString highlighted;
        QTimer look;
        QElapsedTimer open;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // One with nothing highlighted is closed too, at last, so the test goes on.
            if (!menu->activeAction() && !open.hasExpired(20000))
                return;
            highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
            menu->close();
        });
        // The keys go to the button (the window again the active one after the last list).
        window.activateWindow();
        overflow.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(
            waitUntil([&] { return overflow.hasFocus() && !QApplication::activePopupWidget(); }));
        open.start();
        look.start(10);
        press(key);
        EXPECT_EQ(highlighted, QStringLiteral("web")) << key;
    }
}

} // namespace
