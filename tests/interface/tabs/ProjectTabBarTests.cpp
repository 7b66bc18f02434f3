/*
 * Checks the project tab bar over a model of fake projects: how tabs share the width and overflow
 * into a scrolling strip with an overflow button, how dragging a tab reorders projects and is
 * clamped or abandoned, and how the close button, context menu, accessibility actions, overflow
 * menu, titles and activity dot act on and show each project. Drags are driven with synthesized
 * mouse events whose points are given in the bar's coordinates, since the dragged tab moves under
 * the pointer. Two tests render the bar at a device pixel ratio of 2 over a dark fill and save
 * screenshots.
 */
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/tabs/TabCloseButton.h"
#include "Ploverkit/interface/tabs/TabOverflowMenu.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Helpers for opening projects, showing the bar and driving tab drags.
class ProjectTabBarTest : public InterfaceModelTest {
protected:
    // Opens projects named p0 to p(count − 1); a name already open is opened again rather than
    // added twice.
    void openProjects(int count) {
        for (int index = 0; index < count; ++index)
            open(QStringLiteral("p%1").arg(index));
    }

    // Events are processed once after showing so the tabs are laid out before any geometry is
    // read.
    std::unique_ptr<ProjectTabBar> showBar(int width = 780) {
        auto bar = std::make_unique<ProjectTabBar>(*model);
        bar->resize(width, 30);
        bar->show();
        QApplication::processEvents();
        return bar;
    }

    // Mouse events on `tab` at points of the bar, which stays put while the tab moves.
    static void mouse(ProjectTabBar& bar, ProjectTab& tab, QEvent::Type type, QPointF point) {
        // A release reports no buttons held; press and moves hold the left button.
        sendMouseAt(tab, type, bar, point,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    }

    // Presses tab `index` in its middle, moves it by `dx` and releases it.
    static void dragTab(ProjectTabBar& bar, int index, double dx) {
        // Press at the tab's centre, a 5-pixel step in the drag's direction, then the full offset,
        // and release there.
        ProjectTab& tab = *bar.tabs().at(index);
        const QPointF start = tab.geometry().center();
        mouse(bar, tab, QEvent::MouseButtonPress, start);
        mouse(bar, tab, QEvent::MouseMove, start + QPointF(dx > 0 ? 5 : -5, 0));
        mouse(bar, tab, QEvent::MouseMove, start + QPointF(dx, 0));
        mouse(bar, tab, QEvent::MouseButtonRelease, start + QPointF(dx, 0));
        QApplication::processEvents();
    }

    static QStringList actionTitles(const QMenu& menu) {
        QStringList titles;
        for (QAction* action : menu.actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
};

} // namespace

TEST_F(ProjectTabBarTest, TabsShareTheBarAndOverflowIntoAScrollingStrip) {
    openProjects(2);
    auto bar = showBar(780);
    ASSERT_EQ(bar->tabs().size(), 2);
    // Two tabs split the 780-wide bar evenly, 390 each.
    EXPECT_EQ(bar->tabs()[0]->geometry(), QRect(0, 0, 390, 30));
    EXPECT_EQ(bar->tabs()[1]->geometry(), QRect(390, 0, 390, 30));
    EXPECT_TRUE(bar->overflowMenu().isHidden());
    EXPECT_TRUE(bar->tabs()[0]->state().showsDivider);
    EXPECT_FALSE(bar->tabs()[1]->state().showsDivider);

    openProjects(6); // p0 and p1 are reused: six in all
    ASSERT_EQ(bar->tabs().size(), 6);
    // Six tabs at 150 make 900, more than 780, so the strip narrows to 750 and the 30-wide
    // overflow button takes x = 750.
    EXPECT_EQ(bar->tabs()[5]->width(), 150);
    EXPECT_EQ(bar->strip().width(), 750);
    EXPECT_FALSE(bar->overflowMenu().isHidden());
    EXPECT_EQ(bar->overflowMenu().geometry(), QRect(750, 0, 30, 30));
    EXPECT_EQ(bar->overflowMenu().toolTip(), QStringLiteral("Show All Projects"));
    EXPECT_EQ(bar->overflowMenu().accessibleName(), QStringLiteral("All Projects"));
    // The last project opened is active and scrolled fully into view.
    EXPECT_TRUE(
        waitUntil([&] { return bar->strip().horizontalScrollBar()->value() == 6 * 150 - 750; }));

    // Activating the first project scrolls the strip back to its start.
    model->setActiveWorkspaceID(model->workspaces().front()->folderURL());
    EXPECT_TRUE(waitUntil([&] { return bar->strip().horizontalScrollBar()->value() == 0; }));
}

TEST_F(ProjectTabBarTest, DraggingPastHalfATabMovesTheProjectAndActivatesIt) {
    openProjects(4);
    // 600 / 4 = 150 per tab, so half a tab is 75.
    auto bar = showBar(600); // four 150-wide tabs
    model->setActiveWorkspaceID(model->workspaces()[3]->folderURL());

    // 74 is nearer to no move: only the dropped tab becomes active.
    dragTab(*bar, 0, 74);
    EXPECT_EQ(folderNames(), QStringList({"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p0"));

    // While the tab is held 80 to the right, the second one makes room.
    ProjectTab* first = bar->tabs()[0];
    // Pressed at 75 and moved to 155, the translation is 155 − 75 = 80, past half a tab, so the
    // second tab takes a −150 offset into the freed slot while the third stays put.
    mouse(*bar, *first, QEvent::MouseButtonPress, {75, 15});
    mouse(*bar, *first, QEvent::MouseMove, {80, 15});
    mouse(*bar, *first, QEvent::MouseMove, {155, 15});
    ASSERT_TRUE(bar->drag());
    EXPECT_EQ(bar->drag()->translation, 80);
    EXPECT_TRUE(first->state().isDragged);
    // The close button is hidden while its tab is dragged.
    EXPECT_TRUE(first->closeButton().isHidden());
    EXPECT_EQ(bar->tabs()[1]->targetOffset(), -150);
    EXPECT_EQ(bar->tabs()[2]->targetOffset(), 0);
    mouse(*bar, *first, QEvent::MouseButtonRelease, {155, 15});
    // Release makes the move real in the model: p0 goes second and stays active.
    EXPECT_EQ(folderNames(), QStringList({"p1", "p0", "p2", "p3"}));
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p0"));
    // The drag has ended and the moved tab has settled at its new x = 150.
    EXPECT_TRUE(waitUntil([&] { return !bar->drag() && bar->tabs()[1]->pos().x() == 150; }));
}

TEST_F(ProjectTabBarTest, DragsAreClampedAtTheEndsAndAbandonedWhenTheListChanges) {
    openProjects(3);
    // 600 / 3 = 200 per tab; the last one spans 400 to 600.
    auto bar = showBar(600); // three 200-wide tabs

    // The first tab can't go left, the last can't go right.
    ProjectTab* first = bar->tabs()[0];
    // Moving the first tab 55 to the left is clamped to a translation of 0.
    mouse(*bar, *first, QEvent::MouseButtonPress, {75, 15});
    mouse(*bar, *first, QEvent::MouseMove, {20, 15});
    ASSERT_TRUE(bar->drag());
    EXPECT_EQ(bar->drag()->translation, 0);
    mouse(*bar, *first, QEvent::MouseButtonRelease, {20, 15});
    ProjectTab* last = bar->tabs()[2];
    // Likewise +80 on the last tab is clamped to 0, so neither release changes the order.
    mouse(*bar, *last, QEvent::MouseButtonPress, {500, 15});
    mouse(*bar, *last, QEvent::MouseMove, {580, 15});
    EXPECT_EQ(bar->drag()->translation, 0);
    mouse(*bar, *last, QEvent::MouseButtonRelease, {580, 15});
    EXPECT_EQ(folderNames(), QStringList({"p0", "p1", "p2"}));

    // A project opens while a tab is held: the drag is over and its release moves nothing.
    first = bar->tabs()[0];
    mouse(*bar, *first, QEvent::MouseButtonPress, {75, 15});
    mouse(*bar, *first, QEvent::MouseMove, {250, 15});
    ASSERT_TRUE(bar->drag());
    // Opening p3 mid-drag ends the drag; the bar remembers it as abandoned, so later moves don't
    // start a new one and the release moves nothing.
    open(QStringLiteral("p3"));
    EXPECT_FALSE(bar->drag());
    EXPECT_TRUE(bar->abandonedDragID());
    mouse(*bar, *first, QEvent::MouseMove, {300, 15});
    EXPECT_FALSE(bar->drag());
    mouse(*bar, *first, QEvent::MouseButtonRelease, {300, 15});
    EXPECT_EQ(folderNames(), QStringList({"p0", "p1", "p2", "p3"}));
    // The abandoned marker clears by itself once the gesture is over.
    EXPECT_TRUE(waitUntil([&] { return !bar->abandonedDragID(); }));

    // A gesture that ends without a release (the window lost the pointer) moves nothing.
    first = bar->tabs()[0];
    mouse(*bar, *first, QEvent::MouseButtonPress, {75, 15});
    mouse(*bar, *first, QEvent::MouseMove, {250, 15});
    ASSERT_TRUE(bar->drag());
    // A WindowDeactivate with no release ends the drag, and the tab slides back to x = 0.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(first, &deactivate);
    EXPECT_TRUE(waitUntil([&] { return !bar->drag(); }));
    EXPECT_EQ(folderNames(), QStringList({"p0", "p1", "p2", "p3"}));
    EXPECT_TRUE(waitUntil([&] { return first->pos().x() == 0; }));
}

TEST_F(ProjectTabBarTest, CloseButtonContextMenuAndAccessibilityActUponTheTab) {
    openProjects(3);
    auto bar = showBar(600);
    ProjectTab* middle = bar->tabs()[1];

    // The close button only shows under the pointer.
    EXPECT_TRUE(middle->closeButton().isHidden());
    // This enter event is sent again later to show p5's close button.
    QEnterEvent enter({20, 15}, {20, 15}, middle->mapToGlobal(QPointF(20, 15)));
    QApplication::sendEvent(middle, &enter);
    EXPECT_FALSE(middle->closeButton().isHidden());
    EXPECT_EQ(middle->closeButton().toolTip(), QStringLiteral("Close Tab"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(middle, &leave);
    EXPECT_TRUE(middle->closeButton().isHidden());

    // Accessibility: one button per tab, the move actions only where the tab can move.
    auto actionsOf = [&](int index) {
        return QAccessible::queryAccessibleInterface(bar->tabs()[index])
            ->actionInterface()
            ->actionNames();
    };
    // The first tab has no Move Left and the last no Move Right.
    EXPECT_FALSE(actionsOf(0).contains(QStringLiteral("Move Left")));
    EXPECT_TRUE(actionsOf(0).contains(QStringLiteral("Move Right")));
    EXPECT_TRUE(actionsOf(1).contains(QStringLiteral("Move Left")));
    EXPECT_FALSE(actionsOf(2).contains(QStringLiteral("Move Right")));
    EXPECT_TRUE(actionsOf(2).contains(QStringLiteral("Close Tab")));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(middle);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("p1"));
    // An idle project reports an empty accessible value, unlike the "Failed" and "Needs Input"
    // values checked later.
    EXPECT_EQ(access->text(QAccessible::Value), QString());
    EXPECT_TRUE(access->state().selected == false);
    // Move Right on p1 swaps it with p2.
    access->actionInterface()->doAction(QStringLiteral("Move Right"));
    EXPECT_EQ(folderNames(), QStringList({"p0", "p2", "p1"}));

    // The context menu, then Close Other Tabs from it.
    QMenu menu;
    // Filled into a fresh menu for p0, so the titles and their order can be checked without
    // showing a popup.
    bar->tabs()[0]->fillContextMenu(menu);
    EXPECT_EQ(actionTitles(menu), QStringList({"Close Tab", "Close Other Tabs", "Close All Tabs",
                                               "-", "Show in File Manager"}));
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    // Close Other Tabs on p0 leaves only p0.
    menu.actions()[1]->trigger();
    EXPECT_EQ(folderNames(), QStringList({"p0"}));

    // The close button closes its own tab, which the bar deletes only later.
    open(QStringLiteral("p5"));
    // p5 opens as the second tab; the enter shows its close button before the click.
    ProjectTab* p5 = bar->tabs()[1];
    QPointer<ProjectTab> watched = p5;
    QApplication::sendEvent(p5, &enter);
    p5->closeButton().click();
    // The project leaves the model at once, but the tab widget lives until deferred deletions run;
    // the QPointer shows when it is gone.
    EXPECT_EQ(folderNames(), QStringList({"p0"}));
    EXPECT_FALSE(watched.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ProjectTabBarTest, OverflowMenuListsProjectsWithActivityAndClosesAll) {
    openProjects(6);
    auto bar = showBar(780);
    // Project p2 runs its "fail" script, which exits 3, and the test waits for the failed activity
    // before showing anything.
    auto failing = model->workspaces()[2];
    start(*failing, QStringLiteral("fail"));
    ASSERT_TRUE(waitUntil([&] { return failing->projectActivity() == ProjectActivity::failed; }));

    // Rendered at twice the size with a device pixel ratio of 2, over a dark fill behind the bar's
    // transparent parts.
    QImage shot(bar->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(QColor::fromRgbF(0.035f, 0.035f, 0.043f));
    QPainter painter(&shot);
    bar->render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    saveScreenshot(shot, QStringLiteral("tabs-overflowing.png"));

    TabOverflowMenu& overflow = bar->overflowMenu();
    overflow.rebuildMenu();
    const QStringList titles = actionTitles(overflow.projectsMenu());
    // The failed project gets " — Failed" after its name, and Close All Projects follows a
    // divider.
    EXPECT_EQ(titles, QStringList({"p0", "p1", "p2 — Failed", "p3", "p4", "p5", "-",
                                   "Close All Projects"}));
    const QList<QAction*> items = overflow.projectsMenu().actions();
    // p5, opened last, is the active one and alone checked.
    EXPECT_TRUE(items[5]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());

    // Choosing the active project leaves it active; another one becomes active.
    items[5]->trigger();
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p5"));
    items[1]->trigger();
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p1"));
    EXPECT_TRUE(bar->tabs()[1]->state().isActive);

    // Rebuilt so the menu reflects the new active project; its last action, Close All Projects,
    // empties both the model and the bar.
    overflow.rebuildMenu();
    overflow.projectsMenu().actions().last()->trigger();
    EXPECT_TRUE(model->workspaces().isEmpty());
    EXPECT_TRUE(bar->tabs().isEmpty());
}

TEST_F(ProjectTabBarTest, TitlesAreElidedInTheMiddleAndShownLiterally) {
    const QString longName = QStringLiteral("a-very-long-project-folder-name-that-keeps-going-end");
    open(longName);
    open(QStringLiteral("R&D <b>x"));
    // At 300 wide the two tabs get about 150 each, too narrow for the long name.
    auto bar = showBar(300);
    ProjectTab* tab = bar->tabs()[0];
    const QString shown = tab->shownTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-very"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("end"))) << shown.toStdString();
    // U+2026 marks the cut in the middle, between "a-very" and "end".
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Clear of the close button's area on both sides.
    EXPECT_GE(tab->titleRect().left(), ProjectTab::kTitlePadding - 0.5);
    EXPECT_LE(tab->titleRect().right(), tab->width() - ProjectTab::kTitlePadding + 0.5);

    EXPECT_EQ(bar->tabs()[1]->shownTitle(), QStringLiteral("R&D <b>x"));
    // For menus, '&' is doubled so it shows literally instead of marking a mnemonic.
    EXPECT_EQ(shortLiteralMenuTitle(QStringLiteral("R&D")), QStringLiteral("R&&D"));
    // Markup in a folder name is shown as written, not rendered.
    EXPECT_TRUE(bar->tabs()[1]->toolTip().contains(QStringLiteral("R&amp;D &lt;b&gt;x")));
    // The home prefix is replaced only when it ends at a path separator: /home/user2 is not
    // shortened under /home/u.
    EXPECT_EQ(pathWithTilde(QStringLiteral("/home/u/web"), QStringLiteral("/home/u")),
              QStringLiteral("~/web"));
    EXPECT_EQ(pathWithTilde(QStringLiteral("/home/user2/web"), QStringLiteral("/home/u")),
              QStringLiteral("/home/user2/web"));
}

TEST_F(ProjectTabBarTest, ActivityDotSitsBeforeTheTitleOnlyWhileSomethingHappens) {
    openProjects(4);
    auto running = model->workspaces()[1];
    auto failed = model->workspaces()[2];
    auto asking = model->workspaces()[3];
    start(*running, QStringLiteral("serve"));
    start(*failed, QStringLiteral("fail"));
    start(*asking, QStringLiteral("ask"));
    // serve keeps running, fail exits 3 and ask waits for an answer.
    ASSERT_TRUE(waitUntil([&] {
        return running->projectActivity() == ProjectActivity::running &&
               failed->projectActivity() == ProjectActivity::failed &&
               asking->projectActivity() == ProjectActivity::needsInput;
    }));
    auto bar = showBar(640);
    const auto tabs = bar->tabs();
    // The idle tab has no dot, and its title is centred within a pixel.
    EXPECT_TRUE(tabs[0]->dotRect().isEmpty());
    // The idle title is centred in the tab.
    EXPECT_NEAR(tabs[0]->titleRect().center().x(), tabs[0]->width() / 2.0, 1.0);
    for (int index = 1; index < 4; ++index) {
        // Each busy tab has a 6 × 6 dot ending 6 pixels before its title.
        EXPECT_EQ(tabs[index]->dotRect().size(), QSizeF(6, 6));
        EXPECT_NEAR(tabs[index]->titleRect().left() - tabs[index]->dotRect().right(), 6, 0.5);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs[2])->text(QAccessible::Value),
              QStringLiteral("Failed"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tabs[3])->text(QAccessible::Value),
              QStringLiteral("Needs Input"));

    // As seen with the pointer elsewhere.
    for (ProjectTab* tab : tabs) {
        // Each tab is left so hover fades run out, and the screenshot waits until every fade and
        // animation under the bar has come to rest.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tab, &leave);
    }
    ASSERT_TRUE(waitUntil([&] { return animationsSettled(*bar); }));
    QImage shot(bar->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(QColor::fromRgbF(0.035f, 0.035f, 0.043f));
    QPainter painter(&shot);
    bar->render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    saveScreenshot(shot, QStringLiteral("tabs-four-with-activity.png"));
}
