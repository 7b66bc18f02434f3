// The stock pieces around the views in one look: every menu on the same dark surface with a
// border and visible dividers (the tab's context menu included), one-of-several choices with
// a radio mark on the chosen one only, the interface font in menus, tooltips and alerts,
// tooltips without a bright frame, and alerts with the application's own symbol. Each writes
// a screenshot of what a person sees.
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/interface/shared/Alerts.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/style/ApplicationIcon.h"
#include "Ploverkit/interface/style/InterfaceStyle.h"
#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/tabs/TabOverflowMenu.h"
#include "Ploverkit/interface/window/HeaderIconButton.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Builds on the fake-project model fixture; its two static checks are shared by the menu tests
// below, and each test also saves a screenshot of what it checked.
class InterfaceLookTest : public InterfaceModelTest {
protected:
    // Shows `menu` and lets it lay out.
    static QImage shown(QMenu& menu) {
        // The popup point is fixed, and three turns of the event loop let the menu show and lay
        // out before it is grabbed, so the picture holds its real items and size.
        menu.popup(QPoint(40, 40));
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        // The grab is converted to RGB32 so every sampled pixel is an opaque colour that compares
        // directly with the style's colours.
        return menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The menu is drawn on our surface, framed by our border, with visible dividers, in the
    // interface font.
    static void expectOurMenuLook(QMenu& menu, const QImage& image) {
        // QFontInfo reports the family actually resolved, not only the one asked for, so a missing
        // font fails here even if the menu requested it.
        EXPECT_EQ(QFontInfo(menu.font()).family(), QStringLiteral("Inter"));
        ASSERT_FALSE(image.isNull());
        // The left-most column at half height is taken as the border, and (3, 3) as the surface
        // inside it; a border wider than three pixels would make the surface sample land on the
        // border.
        const QColor border = image.pixelColor(0, image.height() / 2);
        EXPECT_EQ(border.rgb(), InterfaceStyle::menuBorder().rgb()) << border.name().toStdString();
        const QColor surface = image.pixelColor(3, 3);
        EXPECT_EQ(surface.rgb(), InterfaceStyle::menuSurface().rgb())
            << surface.name().toStdString();
        // Each divider: one line of its own colour across the middle of its row.
        for (QAction* action : menu.actions()) {
            // Only separators are checked; ordinary items have no divider line to find.
            if (!action->isSeparator())
                continue;
            const QRect row = menu.actionGeometry(action);
            bool found = false;
            // Every pixel row of the divider's item is scanned at its horizontal centre, and one
            // matching pixel is enough, so the line's thickness and exact offset within the row
            // don't matter.
            for (int y = row.top(); y <= row.bottom(); ++y)
                found = found || image.pixelColor(row.center().x(), y).rgb() ==
                                     InterfaceStyle::menuDivider().rgb();
            EXPECT_TRUE(found) << "a divider at " << row.top();
        }
    }

    // Every checkable item of `menu` belongs to one exclusive group, so only the chosen one
    // is marked.
    static void expectOneOfSeveral(const QMenu& menu, int expectedChoices) {
        // The group seen on the previous checkable action is kept, and each later one must be the
        // same object, so all choices share one exclusive group rather than each having its own.
        QActionGroup* group = nullptr;
        int choices = 0;
        int checked = 0;
        for (QAction* action : menu.actions()) {
            if (!action->isCheckable())
                continue;
            ++choices;
            checked += action->isChecked() ? 1 : 0;
            // An ASSERT inside this void helper returns only from the helper, so an action without
            // a group skips the remaining checks and the counts below.
            ASSERT_TRUE(action->actionGroup()) << action->text().toStdString();
            EXPECT_TRUE(action->actionGroup()->isExclusive());
            if (group) {
                EXPECT_EQ(action->actionGroup(), group);
            }
            group = action->actionGroup();
        }
        // With the expected count matched, exactly one checked action means the chosen item alone
        // carries the radio mark.
        EXPECT_EQ(choices, expectedChoices);
        EXPECT_EQ(checked, 1);
    }
};

TEST_F(InterfaceLookTest, TheFileMenuWithTwoProjects) {
    open(QStringLiteral("web"));
    open(QStringLiteral("shop"));
    // The menu bar is built while the main window is the key window.
    model->setKeyWindow(KeyWindow::main);
    QMenuBar bar;
    PloverkitAppDelegate delegate;
    delegate.setModel(model.get());
    // Nothing keeps the returned object; the File menu is then found through the bar's actions.
    new PloverkitMenuBar(bar, *model, delegate, QStringLiteral("/opt/p/ploverkit"));
    QMenu* file = nullptr;
    // Menu titles may carry the '&' mnemonic marker, so it is stripped before comparing: "&File"
    // becomes "File".
    for (QAction* action : bar.actions())
        if (action->menu() && action->text().remove(u'&') == QStringLiteral("File"))
            file = action->menu();
    ASSERT_TRUE(file);
    const QImage image = shown(*file);
    expectOurMenuLook(*file, image);
    saveScreenshot(image, QStringLiteral("file-menu-two-projects.png"));
    // The popup is hidden before the bar and delegate go out of scope.
    file->hide();
}

TEST_F(InterfaceLookTest, TheTabsContextMenuHasTheMenuLookNotTheTabs) {
    open(QStringLiteral("web"));
    open(QStringLiteral("shop"));
    ProjectTabBar bar(*model);
    bar.resize(700, 30);
    bar.show();
    QApplication::processEvents();
    ASSERT_EQ(bar.tabs().size(), 2);
    ProjectTab& tab = *bar.tabs().front();
    // A mouse-reason context-menu request at (20, 10) inside the first tab, with the global point
    // derived from the tab, as a right click would give.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 10),
                              tab.mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(&tab, &request);
    // The menu is looked up as a named child of the tab, so the tab has to create it under itself
    // with that object name.
    auto* menu = tab.findChild<QMenu*>(QStringLiteral("projectTabMenu"));
    ASSERT_TRUE(menu);
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    expectOurMenuLook(*menu, image);
    saveScreenshot(image, QStringLiteral("tab-context-menu.png"));
    menu->close();

    // The overflow menu's projects: one of several.
    TabOverflowMenu& overflow = bar.overflowMenu();
    // The overflow menu is rebuilt first so its projects submenu reflects the two open projects:
    // two choices, one checked.
    overflow.rebuildMenu();
    expectOneOfSeveral(overflow.projectsMenu(), 2);
}

TEST_F(InterfaceLookTest, ThePackageManagerSubmenuMarksTheChosenOneOnly) {
    auto workspace = open(QStringLiteral("web"));
    // With pnpm forced, the submenu must show five choices with the forced one alone checked.
    workspace->setManagerOverride(PackageManager::pnpm);
    ProjectHeader header(*model, workspace);
    header.resize(780, 38);
    header.show();
    // The project menu is rebuilt before its submenu is looked up by name.
    header.rebuildProjectMenu();
    auto* managers = header.projectMenu().findChild<QMenu*>(QStringLiteral("packageManagerMenu"));
    ASSERT_TRUE(managers);
    expectOneOfSeveral(*managers, 5);
    const QImage image = shown(*managers);
    expectOurMenuLook(*managers, image);
    saveScreenshot(image, QStringLiteral("package-manager-submenu.png"));
    managers->hide();
}

TEST_F(InterfaceLookTest, ATooltipInTheInterfaceFontWithoutABrightFrame) {
    auto workspace = open(QStringLiteral("web"));
    ProjectHeader header(*model, workspace);
    header.resize(780, 38);
    header.show();
    QApplication::processEvents();
    HeaderIconButton& toggle = header.terminalToggle();
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Show Terminal (Ctrl+`)"));
    // The tooltip is shown directly rather than by hovering, at a point below the button.
    QToolTip::showText(toggle.mapToGlobal(QPoint(10, 30)), toggle.toolTip(), &toggle);
    QWidget* tip = nullptr;
    // The tip window is found among top-level widgets by the class name of Qt's internal tooltip
    // label, which is why inherits takes a string.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        return tip != nullptr;
    }));
    EXPECT_EQ(QFontInfo(tip->font()).family(), QStringLiteral("Inter"));
    const QImage image = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Its edge is a faint line, not the text's colour.
    const QColor edge = image.pixelColor(0, image.height() / 2);
    // Lightness is on a 0–255 scale; under 90 means a dark edge rather than the bright text
    // colour.
    EXPECT_LT(edge.lightness(), 90) << edge.name().toStdString();
    // Three times as large, to judge its edge and padding.
    saveScreenshot(image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::FastTransformation),
                   QStringLiteral("tooltip.png"));
    // Hidden so the tooltip doesn't outlive the header it points at.
    QToolTip::hideText();
}

TEST_F(InterfaceLookTest, TheQuitAlertShowsOurSymbolAndButtons) {
    // The answer callback ignores the choice; the returned handle is kept so the alert can be
    // withdrawn at the end.
    const auto takeAway = askWithoutBlocking(
        {QStringLiteral("Stop running scripts and quit Ploverkit?"),
         QStringLiteral("Ploverkit will stop every script it started before quitting."),
         QStringLiteral("Stop and Quit"), QStringLiteral("Cancel")},
        [](bool) {});
    QMessageBox* box = nullptr;
    // Any visible message box among the top-level widgets is taken; if more than one shows, the
    // last one found wins.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(widget);
                candidate && candidate->isVisible())
                box = candidate;
        return box != nullptr;
    }));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(QFontInfo(box->font()).family(), QStringLiteral("Inter"));
    const QImage symbol = box->iconPixmap().toImage();
    // The application icon is rendered at the box's pixmap size and both images are brought to one
    // format, so only their pixels are compared.
    const QImage ours = applicationIcon().pixmap(box->iconPixmap().size()).toImage();
    EXPECT_EQ(symbol.convertToFormat(QImage::Format_ARGB32),
              ours.convertToFormat(QImage::Format_ARGB32));
    for (QAbstractButton* button : box->buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    // Besides the buttons having no icons of their own, the style must not ask dialog button boxes
    // to add them.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    saveScreenshot(box->grab().toImage(), QStringLiteral("quit-alert.png"));
    // Takes the alert away so no message box is left open after the test.
    takeAway.withdraw();
}

} // namespace
