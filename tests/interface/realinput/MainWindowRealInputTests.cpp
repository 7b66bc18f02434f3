// The main window on an X server with a window manager, driven by real keys and pointer:
// the menu bar's mnemonics, the File menu's close items while its popup has the focus, the
// sidebar of a window opened again, and a tab's hover after the bar was laid out anew
// under a still pointer.
#include "Ploverkit/interface/app/KeyWindowTracker.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/tabs/TabCloseButton.h"
#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class MainWindowRealInput : public InterfaceModelTest {
protected:
    // The main window, shown and active under the window manager.
    bool showWindow() {
        if (!showAt(window, {40, 40}))
            return false;
        const QString id = QString::number(window.winId());
        // Asked again now and then: on a loaded machine the window manager may not have
        // taken the window on yet when it is first asked.
        QElapsedTimer asked;
        return waitUntil(
            [&] {
                if (model->keyWindow() == KeyWindow::main)
                    return true;
                if (!asked.isValid() || asked.hasExpired(5000)) {
                    xdotool({QStringLiteral("windowactivate"), id});
                    asked.start();
                }
                return false;
            },
            std::chrono::minutes(2));
    }
    // The menu of the menu bar whose title, without its mnemonic, is `title`.
    QMenu* barMenu(const QString& title) const {
        for (QAction* action : window.menuBar()->actions())
            if (action->menu() && QString(action->text()).remove(u'&') == title)
                return action->menu();
        return nullptr;
    }
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    TestWindowManager windowManager;
    PloverkitAppDelegate delegate;
    MainWindow window{*model, delegate};
    KeyWindowTracker tracker{*model, &window};
};

} // namespace

TEST_F(MainWindowRealInput, AltLetterOpensEachMenuAndTheOpenFileMenuKeepsTheMainWindowsItems) {
    ASSERT_TRUE(windowManager.isRunning());
    open(QStringLiteral("web"));
    open(QStringLiteral("api"));
    ASSERT_TRUE(showWindow());

    for (const auto& [keys, title] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("alt+p"), QStringLiteral("Ploverkit")},
             {QStringLiteral("alt+s"), QStringLiteral("Scripts")},
             {QStringLiteral("alt+w"), QStringLiteral("Window")},
             {QStringLiteral("alt+f"), QStringLiteral("File")}}) {
        QMenu* menu = barMenu(title);
        ASSERT_TRUE(menu) << title.toStdString();
        xdotool({QStringLiteral("key"), keys});
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }))
            << keys.toStdString() << " opened no " << title.toStdString() << " menu";
        if (title != QStringLiteral("File")) {
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        }
    }

    // The File menu is up and has the focus: with two projects it still offers the main
    // window's items.
    QMenu* file = barMenu(QStringLiteral("File"));
    // Given time to move the key window away, the open menu does not.
    EXPECT_FALSE(waitUntil([&] { return model->keyWindow() != KeyWindow::main; }, 500));
    EXPECT_EQ(model->keyWindow(), KeyWindow::main);
    EXPECT_EQ(model->closeCommandTarget(), CloseCommandTarget::projectTab);
    ASSERT_TRUE(item(*file, QStringLiteral("Close Tab")));
    EXPECT_TRUE(item(*file, QStringLiteral("Close Tab"))->isEnabled());
    ASSERT_TRUE(item(*file, QStringLiteral("Close Window")));
    EXPECT_TRUE(item(*file, QStringLiteral("Close Window"))->isVisible());
    const QRect around = window.frameGeometry().united(file->geometry()).adjusted(-4, -4, 4, 4);
    saveScreenshot(QApplication::primaryScreen()
                       ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                       .toImage(),
                   QStringLiteral("file-menu-two-projects.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !file->isVisible(); }));
    EXPECT_EQ(model->workspaces().size(), 2);
}

TEST_F(MainWindowRealInput, AWindowClosedWithTheSidebarHiddenOpensAgainWithTheSidebarShown) {
    open(QStringLiteral("web"));
    ASSERT_TRUE(showWindow());
    auto* toggle = window.findChild<QAbstractButton*>(QStringLiteral("sidebarToggle"));
    ASSERT_TRUE(toggle);
    clickAt(toggle->mapToGlobal(toggle->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return !window.contentView().isSidebarVisible(); }));

    window.close(); // as its close button does: the window is hidden, not destroyed
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    // "Open Ploverkit" from the tray, or a second launch, shows it again.
    openMainWindow(&window, {});
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.contentView().isSidebarVisible());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide Sidebar"));
}

TEST_F(MainWindowRealInput, ATabsCloseButtonFollowsThePointerAfterTheBarIsLaidOutAnew) {
    open(QStringLiteral("web"));
    open(QStringLiteral("api"));
    ASSERT_TRUE(showWindow());
    ProjectTabBar& bar = window.contentView().workspaceView().tabBar();
    ASSERT_TRUE(waitUntil([&] { return bar.isVisible() && bar.tabs().size() == 2; }));

    // The pointer rests on the right end of the first tab.
    ProjectTab* first = bar.tabs().front();
    pointerTo(first->mapToGlobal(QPoint(first->width() - 6, first->height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return first->closeButton().isVisible(); }));

    // Only the tab under the pointer is hovered: none while a question is up, none once the
    // pointer has left the bar.
    const auto isUnderThePointer = [](ProjectTab* tab) {
        const QPoint pointer = QCursor::pos();
        // While the question is up, the pointer hovers nothing behind it.
        return !QApplication::activeModalWidget() && tab->isVisible() &&
               tab->rect().contains(tab->mapFromGlobal(pointer)) &&
               QApplication::widgetAt(pointer) == tab;
    };
    // The pointer's moves reach the tabs through the event loop, late on a loaded machine:
    // the hover is checked once it has settled, or the wait has run out.
    const auto hoverFollowsThePointer = [&] {
        waitUntil([&] {
            for (ProjectTab* tab : bar.tabs())
                if (tab->isHovered() != isUnderThePointer(tab) ||
                    tab->closeButton().isVisible() != isUnderThePointer(tab))
                    return false;
            return true;
        });
        for (ProjectTab* tab : bar.tabs()) {
            const bool under = isUnderThePointer(tab);
            EXPECT_EQ(tab->isHovered(), under) << tab->projectName().toStdString();
            EXPECT_EQ(tab->closeButton().isVisible(), under) << tab->projectName().toStdString();
        }
    };
    // An agent opens projects while a question is up: the bar lays its tabs out anew (into
    // the overflow menu) under the still pointer, and no tab hears of it.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Ploverkit"),
                         QStringLiteral("Open the projects?"), QMessageBox::Ok, &window);
    question.setWindowModality(Qt::ApplicationModal);
    question.open();
    ASSERT_TRUE(waitUntil([&] { return question.isVisible(); }));
    for (int index = 0; index < 10; ++index)
        open(QStringLiteral("more%1").arg(index));
    ASSERT_TRUE(waitUntil([&] { return animationsSettled(bar); }));
    hoverFollowsThePointer();
    // The pointer leaves for the question and answers it.
    QAbstractButton* ok = question.button(QMessageBox::Ok);
    ASSERT_TRUE(ok);
    clickAt(ok->mapToGlobal(ok->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return !question.isVisible() && animationsSettled(bar); }));

    hoverFollowsThePointer();
    pointerTo(window.mapToGlobal(window.rect().center()));
    hoverFollowsThePointer();

    // Back on a tab after a relayout, the hover follows the pointer there.
    ProjectTab* last = bar.tabs().back();
    model->setActiveWorkspaceID(last->workspace()->folderURL());
    ASSERT_TRUE(waitUntil(
        [&] { return last->isVisible() && last->width() > 0 && animationsSettled(bar); }));
    pointerTo(last->mapToGlobal(QPoint(last->width() / 2, last->height() / 2)));
    EXPECT_TRUE(waitUntil([&] { return last->isHovered(); }));
    int withCloseButton = 0;
    for (ProjectTab* tab : bar.tabs())
        withCloseButton += tab->closeButton().isVisible() ? 1 : 0;
    EXPECT_EQ(withCloseButton, 1);
}
