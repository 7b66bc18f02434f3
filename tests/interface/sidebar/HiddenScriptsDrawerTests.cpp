// The hidden-scripts drawer and the all-hidden placeholder inside a real sidebar.
#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"
#include "Ploverkit/interface/sidebar/HiddenScriptRow.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsToggleBar.h"
#include "Ploverkit/interface/sidebar/ShowAllScriptsRow.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// A sidebar over eight scripts, "keep" and h1 to h7, so a test can hide up to seven and keep one
// in the list, or hide all eight.
class HiddenScriptsDrawerTest : public SidebarTest {
protected:
    HiddenScriptsDrawerTest()
        : SidebarTest(packageJson({{"keep", "keep"},
                                   {"h1", "h1"},
                                   {"h2", "h2"},
                                   {"h3", "h3"},
                                   {"h4", "h4"},
                                   {"h5", "h5"},
                                   {"h6", "h6"},
                                   {"h7", "h7"}})) {}

    // Replaces the whole hidden set with these names rather than adding to it, then saves it so
    // the stored preferences entry follows.
    void hide(const QStringList& names) {
        QSet<QString> hidden(names.begin(), names.end());
        workspace->setHiddenScriptIDs(hidden);
        workspace->saveHiddenScripts();
    }
    HiddenScriptsDrawer& drawer() { return sidebar->drawer(); }
    // Clicks the toggle bar, which flips the drawer, then waits up to 3 s for the list to reach
    // listHeight for its current row count, since the height may get there only after the click.
    // The wait's result is ignored; processEvents lets pending layout finish.
    void expand() {
        QTest::mouseClick(&drawer().toggleBar(), Qt::LeftButton);
        waitUntil(
            [&] {
                return drawer().hiddenList().height() ==
                       HiddenScriptsDrawer::listHeight(drawer().rowCount());
            },
            3000);
        QApplication::processEvents();
    }
};

TEST_F(HiddenScriptsDrawerTest, ListHeightFollowsTheRowCountUpToFiveRows) {
    struct Case {
        QStringList hidden;
        qsizetype rows;
        int height;
        bool showAll;
    };
    // Two or more hidden scripts add a show-all row, so rows are 1, 3 and 8. Each extra row adds
    // 40: one row is 53, three are 133, and eight stop at the five-row height, 133 + 2 × 40 = 213.
    const Case cases[] = {
        {{"h1"}, 1, 53, false},
        {{"h1", "h2"}, 3, 133, true},
        {{"h1", "h2", "h3", "h4", "h5", "h6", "h7"}, 8, 213, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.hidden.join(u',').toStdString());
        hide(test.hidden);
        sidebar->setHiddenExpanded(true);
        QApplication::processEvents();
        // The bar counts hidden scripts, not rows, so the show-all row is left out: 2 hidden gives
        // 2, not 3.
        EXPECT_EQ(drawer().toggleBar().count(), test.hidden.size());
        EXPECT_EQ(drawer().rowCount(), test.rows);
        EXPECT_EQ(drawer().showsShowAllRow(), test.showAll);
        EXPECT_EQ(drawer().hiddenList().height(), test.height);
        // The bar keeps the same 40 whatever the number of rows.
        EXPECT_EQ(drawer().toggleBar().height(), 40);
        // Collapsed again so each case starts from a closed drawer.
        sidebar->setHiddenExpanded(false);
    }
    // Seven hidden: the list scrolls to reach the rest.
    sidebar->setHiddenExpanded(true);
    QApplication::processEvents();
    // A positive scrollbar maximum shows the eight rows exceed the five-row height, yet h7, the
    // last, still has a row to scroll to.
    EXPECT_GT(drawer().hiddenList().verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(drawer().row(QStringLiteral("h7")));
}

TEST_F(HiddenScriptsDrawerTest, TheBarTogglesTheListWithItsChevronAndTooltip) {
    hide({"h1", "h2"});
    HiddenScriptsToggleBar& bar = drawer().toggleBar();
    // Hiding alone leaves the drawer closed, with the list hidden and the chevron pointing down.
    EXPECT_TRUE(drawer().hiddenList().isHidden());
    EXPECT_EQ(bar.chevronSymbol(), QStringLiteral("chevron.down"));
    EXPECT_EQ(bar.toolTip(), QStringLiteral("Show Hidden Scripts"));
    expand();
    EXPECT_TRUE(sidebar->isHiddenExpanded());
    EXPECT_FALSE(drawer().hiddenList().isHidden());
    // Two hidden scripts plus the show-all row give three rows, 133.
    EXPECT_EQ(drawer().hiddenList().height(), 133);
    EXPECT_EQ(bar.chevronSymbol(), QStringLiteral("chevron.up"));
    EXPECT_EQ(bar.toolTip(), QStringLiteral("Collapse Hidden Scripts"));
    // The show-all row comes first, then the scripts in display order.
    EXPECT_LT(drawer().showAllRow().y(), drawer().row(QStringLiteral("h1"))->y());
    EXPECT_LT(drawer().row(QStringLiteral("h1"))->y(), drawer().row(QStringLiteral("h2"))->y());
    EXPECT_EQ(drawer().showAllRow().toolTip(), QStringLiteral("Show All Scripts"));

    // isHiddenExpanded turns false at once while the list hides only later, hence the wait that
    // follows.
    QTest::mouseClick(&bar, Qt::LeftButton);
    EXPECT_FALSE(sidebar->isHiddenExpanded());
    ASSERT_TRUE(waitUntil([&] { return drawer().hiddenList().isHidden(); }, 3000));
}

TEST_F(HiddenScriptsDrawerTest, ShowingTheOnlyHiddenScriptCollapsesTheDrawerAndItGoes) {
    hide({"h1"});
    expand();
    HiddenScriptRow& row = *drawer().row(QStringLiteral("h1"));
    EXPECT_EQ(shownToolTip(row), QStringLiteral("Show h1"));
    // A click anywhere on the row, not only on its eye button.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() / 3, row.height() / 2));
    // Showing the last hidden script empties the set, which collapses and hides the whole drawer
    // and puts h1's row back in the main list.
    EXPECT_FALSE(sidebar->isHiddenExpanded());
    EXPECT_TRUE(workspace->hiddenScriptIDs().isEmpty());
    EXPECT_TRUE(drawer().isHidden());
    EXPECT_TRUE(sidebar->row(QStringLiteral("h1")));
}

TEST_F(HiddenScriptsDrawerTest, TheEyeButtonShowsOneScriptAndTheDrawerStaysOpenForTheRest) {
    hide({"h1", "h2", "h3"});
    expand();
    HiddenScriptRow* const found = drawer().row(QStringLiteral("h2"));
    ASSERT_TRUE(found);
    HiddenScriptRow& row = *found;
    // The eye button shows only while the pointer is over its row.
    EXPECT_FALSE(row.showButton().isShown());
    hover(row);
    EXPECT_TRUE(row.showButton().isShown());
    EXPECT_EQ(row.showButton().toolTip(), QStringLiteral("Show Script"));
    QTest::mouseClick(&row.showButton(), Qt::LeftButton);
    EXPECT_EQ(workspace->hiddenScriptIDs(), (QSet<QString>{"h1", "h3"}));
    const QJsonArray stored = {QStringLiteral("h1"), QStringLiteral("h3")};
    // The stored entry holds the ids still hidden as a JSON array, h1 then h3.
    EXPECT_EQ(storedEntry(QStringLiteral("hiddenScriptsByProject")), QJsonValue(stored));
    EXPECT_TRUE(sidebar->isHiddenExpanded());
    // Two still hidden plus the show-all row keep three rows, so the height stays 133.
    EXPECT_EQ(drawer().rowCount(), 3);
    EXPECT_EQ(drawer().hiddenList().height(), 133);

    // The show-all row collapses the drawer and shows the rest.
    QTest::mouseClick(&drawer().showAllRow(), Qt::LeftButton);
    EXPECT_FALSE(sidebar->isHiddenExpanded());
    EXPECT_TRUE(workspace->hiddenScriptIDs().isEmpty());
    EXPECT_TRUE(drawer().isHidden());
}

TEST_F(HiddenScriptsDrawerTest, AllHiddenOffersShowAllInThePlaceholderNotInTheDrawer) {
    hide({"keep", "h1", "h2", "h3", "h4", "h5", "h6", "h7"});
    // With all eight hidden, the sidebar body switches to the all-hidden placeholder.
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::allHidden);
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("allScriptsHiddenTitle"))->text(),
              QStringLiteral("All Scripts Hidden"));
    expand();
    // Here the drawer lists all eight scripts with no show-all row, since the placeholder offers
    // that instead.
    EXPECT_FALSE(drawer().showsShowAllRow());
    EXPECT_TRUE(drawer().showAllRow().isHidden());
    EXPECT_EQ(drawer().rowCount(), 8);
    // The show-all row, were it reached, shows nothing while the sidebar doesn't offer it.
    drawer().showAllFromDrawer();
    // Called directly, the drawer's show-all unhides nothing in this state: all eight stay hidden.
    EXPECT_EQ(workspace->hiddenScriptIDs().size(), 8);
    expand();

    SmallBorderedButton& showAll = sidebar->allHiddenView().showAllButton();
    EXPECT_EQ(showAll.text(), QStringLiteral("Show All"));
    QTest::mouseClick(&showAll, Qt::LeftButton);
    EXPECT_FALSE(sidebar->isHiddenExpanded());
    EXPECT_TRUE(workspace->hiddenScriptIDs().isEmpty());
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::scriptList);
    EXPECT_TRUE(drawer().isHidden());
    // An empty hidden set removes the stored entry rather than saving an empty array.
    EXPECT_TRUE(storedEntry(QStringLiteral("hiddenScriptsByProject")).isUndefined());
}

} // namespace
