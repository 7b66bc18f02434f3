// The main window on an X server with a window manager, driven by real keys and pointer:
// the menu bar's mnemonics, the File menu's close items while its popup has the focus, the
// sidebar of a window opened again, a tab's hover after the bar was laid out anew under a
// still pointer, the project menu's AGENTS.md item over a linked file, a row's hover after
// its own menu acted, and the content's size below the menu bar at first and at the minimum.
#include "Ploverkit/interface/app/KeyWindowTracker.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/tabs/TabCloseButton.h"
#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "Ploverkit/interface/window/ProjectTitleButton.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "Ploverkit/projects/ProjectLoader.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/realinput/WindowScreenshot.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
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
        return showActive(window, {40, 40}, [&] { return model->keyWindow() == KeyWindow::main; });
    }
    // The menu of the menu bar whose title, without its mnemonic, is `title`.
    QMenu* barMenu(const QString& title) const {
        for (QAction* action : window.menuBar()->actions())
            if (action->menu() && QString(action->text()).remove(u'&') == title)
                return action->menu();
        return nullptr;
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    ScriptSidebar* sidebar() const {
        return qobject_cast<ScriptSidebar*>(window.contentView().workspaceView().split().sidebar());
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
    saveWindowScreenshot(window, QStringLiteral("file-menu-two-projects.png"));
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

// A cloned project may ship AGENTS.md as a link to another of its files: choosing the
// project menu's AGENTS.md item with the pointer must leave that file as it was and say why.
TEST_F(MainWindowRealInput, TheAgentsItemRefusesAnAgentsFileThatLinksToAnotherFile) {
    const auto workspace = open(QStringLiteral("web"));
    ASSERT_TRUE(workspace);
    const QString folder = workspace->folderURL();
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral(".git")));
    writeFile(folder + QStringLiteral("/.git/config"), "[core]\n\tbare = false\n");
    ASSERT_TRUE(showWindow());
    ProjectHeader& header = window.contentView().workspaceView().header();
    ErrorBanner& banner = window.contentView().workspaceView().workspaceBanner();

    for (const QString& target : {QStringLiteral("package.json"), QStringLiteral(".git/config")}) {
        SCOPED_TRACE(target.toStdString());
        const QString agents = folder + QStringLiteral("/AGENTS.md");
        QFile::remove(agents);
        ASSERT_TRUE(QFile::link(target, agents));
        const QByteArray before = readFile(folder + u'/' + target);
        workspace->setErrorMessage(std::nullopt);

        ProjectTitleButton& title = header.projectTitle();
        clickAt(title.mapToGlobal(title.rect().center()));
        QMenu& menu = header.projectMenu();
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        QAction* item = menu.findChild<QAction*>(QStringLiteral("agentsFileItem"));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->text(), QStringLiteral("Add Ploverkit to AGENTS.md"));
        clickAt(menu.mapToGlobal(menu.actionGeometry(item).center()));
        ASSERT_TRUE(waitUntil([&] { return !menu.isVisible() && banner.isVisible(); }));

        EXPECT_EQ(banner.message(),
                  QStringLiteral("Ploverkit couldn’t update AGENTS.md: “AGENTS.md” is a symbolic "
                                 "link, and Ploverkit writes only to a regular AGENTS.md, never to "
                                 "the file a link points to. Replace the link with a file of its "
                                 "own to add the section."));
        EXPECT_EQ(readFile(folder + u'/' + target), before);
        EXPECT_TRUE(QFileInfo(agents).isSymLink());
    }
    saveScreenshot(window.grab().toImage(), QStringLiteral("agents-file-link-refused.png"));
    // The project's scripts still load.
    EXPECT_TRUE(ProjectLoader().load(folder).hasValue());
}

TEST_F(MainWindowRealInput, ARowsHoverFollowsThePointerAwayAfterItsOwnMenuCleared) {
    auto web = open(QStringLiteral("web"));
    start(*web, QStringLiteral("fail"));
    start(*web, QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil([&] {
        const auto fail = web->session(QStringLiteral("fail"));
        const auto ok = web->session(QStringLiteral("ok"));
        return fail && fail->status().kind() == RunStatus::Kind::failed && ok &&
               ok->status().kind() == RunStatus::Kind::succeeded;
    }));
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(sidebar());

    struct Case {
        QString script;
        QString item;
        // The row the pointer moves to afterwards.
        QString away;
    };
    for (const Case& each :
         {Case{QStringLiteral("fail"), QStringLiteral("Clear Failure"), QStringLiteral("serve")},
          Case{QStringLiteral("ok"), QStringLiteral("Clear Run"), QStringLiteral("ask")}}) {
        SCOPED_TRACE(each.item.toStdString());
        ScriptRow* row = sidebar()->row(each.script);
        ASSERT_TRUE(row);
        pointerTo(row->mapToGlobal(QPoint(row->width() / 3, row->height() / 2)));
        ASSERT_TRUE(waitUntil([&] { return row->isHovered(); }));
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(
            waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* clear = item(*menu, each.item);
        ASSERT_TRUE(clear);
        // The item lies outside the row: the pointer leaves the row over the menu.
        const QPoint chosen = menu->mapToGlobal(menu->actionGeometry(clear).center());
        EXPECT_FALSE(row->rect().contains(row->mapFromGlobal(chosen)));
        clickAt(chosen);
        ASSERT_TRUE(waitUntil([&] { return !web->session(each.script); }));

        ScriptRow* away = sidebar()->row(each.away);
        ASSERT_TRUE(away);
        pointerTo(away->mapToGlobal(QPoint(away->width() / 3, away->height() / 2)));
        ASSERT_TRUE(waitUntil([&] { return away->isHovered(); }));
        row = sidebar()->row(each.script);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->isHovered());
        EXPECT_FALSE(row->dragHandle().isShown());
        EXPECT_FALSE(row->hideButton().isShown());
    }
    saveWindowScreenshot(window, QStringLiteral("row-hover-after-clear.png"));
}

TEST_F(MainWindowRealInput, TheContentHasItsSizeBelowTheMenuBarAtFirstAndAtTheMinimum) {
    open(QStringLiteral("web"));
    ASSERT_TRUE(showWindow());
    const ContentView& content = window.contentView();
    const AnimatedScriptSplit& split = content.workspaceView().split();
    ASSERT_TRUE(waitUntil([&] { return content.size() == QSize(780, 520); }))
        << content.width() << " × " << content.height();
    EXPECT_EQ(content.mapTo(&window, QPoint(0, 0)).y(), window.menuBar()->height());
    const QWidget* sidebar = split.sidebar();
    ASSERT_TRUE(sidebar);
    // The sidebar's width follows from the content's: min(320, 780 − 368).
    EXPECT_EQ(sidebar->width(), 320);
    saveWindowScreenshot(window, QStringLiteral("window-first-size.png"));

    // The person drags the window's corner far up and left: it stops at its minimum.
    const QRect frame = window.frameGeometry();
    dragWindowFrameBy(frame.bottomRight() - QPoint(2, 2), -600, -600);
    ASSERT_TRUE(waitUntil([&] { return content.size() == QSize(620, 420); }))
        << content.width() << " × " << content.height();
    // min(320, 620 − 368)
    EXPECT_EQ(sidebar->width(), 252);
    saveWindowScreenshot(window, QStringLiteral("window-minimum-size.png"));
}
