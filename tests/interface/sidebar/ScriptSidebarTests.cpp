// The sidebar over a real model: its header, its three bodies, row geometry and what the
// rows, header and placeholder do to the workspace and to the preferences file.
#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/NoScriptsView.h"
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"
#include "Ploverkit/interface/sidebar/ScriptStatusIndicator.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Keeps the order given, so comparing a stored entry against this array also checks the order in
// which the preferences file lists the names.
QJsonArray names(std::initializer_list<const char*> list) {
    QJsonArray array;
    for (const char* name : list)
        array.append(QString::fromUtf8(name));
    return array;
}

class ScriptSidebarTest : public SidebarTest {
protected:
    // Three scripts with one heading between "a" and "b"; the heading's empty command is never
    // run, and the header's count of 3 leaves the heading out.
    ScriptSidebarTest()
        : SidebarTest(
              packageJson({{"a", "echo a"}, {":::Build", ""}, {"b", "echo b"}, {"c", "echo c"}})) {}
};

// With nothing hidden the drawer stays hidden; hiding "b" drops its row, lowers the count to 2 and
// brings the drawer up holding that one script.
TEST_F(ScriptSidebarTest, ListsRowsUnderTheirHeadingsAndCountsTheVisibleScripts) {
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::scriptList);
    EXPECT_EQ(sidebar->header().titleLabel().text(), QStringLiteral("SCRIPTS"));
    EXPECT_EQ(sidebar->header().height(), 38);
    // The heading reads "BUILD" because its name is trimmed of the colons and upper-cased before
    // it is shown.
    EXPECT_EQ(entryTexts(), (QStringList{"a", "BUILD", "b", "c"}));
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("3"));
    EXPECT_TRUE(sidebar->drawer().isHidden());

    workspace->hideScript(QStringLiteral("b"));
    EXPECT_EQ(entryTexts(), (QStringList{"a", "BUILD", "c"}));
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("2"));
    EXPECT_FALSE(sidebar->drawer().isHidden());
    EXPECT_EQ(sidebar->drawer().scripts().size(), 1);
}

TEST_F(ScriptSidebarTest, RowsAre37HighThreeApartAndEightFromTheEdges) {
    // Lets the list lay out its entries before their geometry is read.
    QApplication::processEvents();
    const QList<QWidget*> entries = sidebar->listEntries();
    ScriptRow* b = sidebar->row(QStringLiteral("b"));
    ScriptRow* c = sidebar->row(QStringLiteral("c"));
    ASSERT_TRUE(b && c);
    const int contentWidth = sidebar->scriptList().viewport()->width();
    for (ScriptRow* row : {b, c}) {
        EXPECT_EQ(row->height(), 37);
        EXPECT_EQ(row->x(), 8);
        // An 8-pixel inset on each side: with a 300-pixel viewport a row would span x 8 to 292,
        // 284 wide.
        EXPECT_EQ(row->width(), contentWidth - 16);
    }
    // 37 high plus a 3-pixel gap puts row tops 40 apart, the pitch the 300-script test checks
    // against.
    EXPECT_EQ(c->y() - (b->y() + b->height()), 3);
    // The first entry starts at the list's top, so the inset of 8 is horizontal only.
    EXPECT_EQ(entries.first()->y(), 0);
}

TEST_F(ScriptSidebarTest, HoverShowsTheGripAndHideButtonAndTheHeaderOnlyOffersHideAllWhileHovered) {
    ScriptRow& row = *sidebar->row(QStringLiteral("a"));
    EXPECT_FALSE(row.dragHandle().isShown());
    EXPECT_FALSE(row.hideButton().isShown());
    // hover and unhover send enter and leave events straight to the widget, so no real pointer
    // position is needed.
    hover(row);
    EXPECT_TRUE(row.dragHandle().isShown());
    EXPECT_TRUE(row.hideButton().isShown());
    EXPECT_EQ(row.hideButton().toolTip(), QStringLiteral("Hide Script"));
    EXPECT_EQ(row.dragHandle().toolTip(), QStringLiteral("Drag to Reorder"));
    unhover(row);
    EXPECT_FALSE(row.hideButton().isShown());

    // The pointer may rest over the header where the sidebar was shown.
    unhover(sidebar->header());
    // Unhovering first makes the header's starting state the same however the window came up.
    SidebarIconButton& hideAll = sidebar->header().hideAllButton();
    EXPECT_FALSE(hideAll.isShown());
    // While not shown, the button lets clicks through to the header behind it.
    EXPECT_TRUE(hideAll.testAttribute(Qt::WA_TransparentForMouseEvents));
    hover(sidebar->header());
    EXPECT_TRUE(sidebar->isHeaderHovered());
    EXPECT_TRUE(hideAll.isShown());
    EXPECT_EQ(hideAll.toolTip(), QStringLiteral("Hide All Scripts"));
}

TEST_F(ScriptSidebarTest, HidingOneThenAllThenShowingOneThenAllPersistsInThePreferencesFile) {
    const QString hiddenKey = QStringLiteral("hiddenScriptsByProject");
    ScriptRow& c = *sidebar->row(QStringLiteral("c"));
    // The hide button only takes the click once the row is hovered; before that it lets mouse
    // events through.
    hover(c);
    QTest::mouseClick(&c.hideButton(), Qt::LeftButton);
    EXPECT_EQ(storedEntry(hiddenKey), QJsonValue(names({"c"})));
    EXPECT_EQ(workspace->hiddenScriptIDs(), QSet<QString>{QStringLiteral("c")});

    // Likewise the header must be hovered before Hide All can be clicked.
    hover(sidebar->header());
    QTest::mouseClick(&sidebar->header().hideAllButton(), Qt::LeftButton);
    EXPECT_EQ(storedEntry(hiddenKey), QJsonValue(names({"a", "b", "c"})));
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::allHidden);
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("0"));
    // With no row left to hide, Hide All is not offered even though the header is still hovered.
    EXPECT_FALSE(sidebar->header().hideAllButton().isShown());

    sidebar->unhideScript(QStringLiteral("b"));
    EXPECT_EQ(storedEntry(hiddenKey), QJsonValue(names({"a", "c"})));
    // "BUILD" comes back because "b", now visible, sits in its section.
    EXPECT_EQ(entryTexts(), (QStringList{"BUILD", "b"}));
    // A heading is never hidden or shown.
    sidebar->unhideScript(QStringLiteral(":::Build"));
    EXPECT_EQ(storedEntry(hiddenKey), QJsonValue(names({"a", "c"})));

    // Showing every script removes this project's entry from the file rather than storing an empty
    // array.
    sidebar->drawer().showAllFromDrawer();
    EXPECT_TRUE(storedEntry(hiddenKey).isUndefined());
    EXPECT_TRUE(workspace->hiddenScriptIDs().isEmpty());
    EXPECT_TRUE(sidebar->drawer().isHidden());
}

TEST_F(ScriptSidebarTest, ADroppedNameTakesTheRowsPlaceAndTheFullOrderIsSaved) {
    const QString orderKey = QStringLiteral("scriptOrderByProject");
    ScriptRow& a = *sidebar->row(QStringLiteral("a"));
    // Dropping a row's own name on it is refused, and nothing is written to the order key.
    EXPECT_FALSE(dropText(a, QStringLiteral("a")));
    EXPECT_TRUE(storedEntry(orderKey).isUndefined());
    EXPECT_FALSE(a.isDropTargeted());

    // "c" is placed where "a" stood and the rest shift down; the saved order keeps the heading
    // under its raw ":::Build" name.
    EXPECT_TRUE(dropText(a, QStringLiteral("c")));
    EXPECT_EQ(entryTexts(), (QStringList{"c", "a", "BUILD", "b"}));
    EXPECT_EQ(storedEntry(orderKey), QJsonValue(names({"c", "a", ":::Build", "b"})));
    EXPECT_FALSE(a.isDropTargeted());

    // Text naming no script is taken but moves nothing.
    dropText(a, QStringLiteral("nothing-by-that-name"));
    EXPECT_EQ(entryTexts(), (QStringList{"c", "a", "BUILD", "b"}));
}

TEST_F(ScriptSidebarTest, AClickSelectsTheRowAndShowsItsRunAndThePlayControlStartsIt) {
    // The terminal is shown first, so the test can see that selecting a row hides it.
    workspace->setTerminalVisible(true);
    ScriptRow& b = *sidebar->row(QStringLiteral("b"));
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() / 2, b.height() / 2));
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("b"));
    EXPECT_FALSE(workspace->isTerminalVisible());
    EXPECT_TRUE(b.isSelected());
    EXPECT_FALSE(sidebar->row(QStringLiteral("a"))->isSelected());

    // The fake npm sleeps for a minute on any name but its few fixed ones, so "b" stays running
    // until the control stops it.
    QTest::mouseClick(&b.control(), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(QStringLiteral("b"), RunStatus::running()));
    EXPECT_EQ(b.control().symbol(), QStringLiteral("stop.fill"));
    // The same control, now showing stop, ends the run, and the play symbol returns.
    QTest::mouseClick(&b.control(), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(QStringLiteral("b"), RunStatus::stopped()));
    EXPECT_EQ(b.control().symbol(), QStringLiteral("play.fill"));
}

TEST_F(ScriptSidebarTest, UpAndDownMoveTheSelectionOverTheScriptRowsPassingHeadings) {
    sidebar->activateWindow();
    // Key clicks reach only the active window, so the test waits until the sidebar is it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sidebar.get(); }));
    // An empty string stands for no selection.
    const auto selected = [&] { return workspace->selectedScriptID().value_or(QString()); };
    // Keys go to the window, which hands them to the widget with the keyboard.
    const auto press = [&](Qt::Key key) { QTest::keyClick(sidebar->windowHandle(), key); };

    // Like a list: a click on a row gives the sidebar the keyboard.
    ScriptRow& a = *sidebar->row(QStringLiteral("a"));
    QTest::mouseClick(&a, Qt::LeftButton, {}, QPoint(a.width() / 2, a.height() / 2));
    EXPECT_EQ(selected(), QStringLiteral("a"));
    press(Qt::Key_Down); // over the heading
    EXPECT_EQ(selected(), QStringLiteral("b"));
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), QStringLiteral("c"));
    press(Qt::Key_Down); // the last row stays selected
    EXPECT_EQ(selected(), QStringLiteral("c"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), QStringLiteral("a"));
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), QStringLiteral("a"));

    // Hidden rows are passed over too; with nothing selected, Down takes the first row.
    workspace->hideScript(QStringLiteral("b"));
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), QStringLiteral("c"));
    // Clearing the selection tests what Down does when nothing is selected.
    workspace->setSelectedScriptID(std::nullopt);
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), QStringLiteral("a"));
}

TEST_F(ScriptSidebarTest, LongNamesAreElidedAndNeverWidenTheSidebar) {
    // 300 characters, far more than a 240-pixel-wide row can show.
    const QString longName = QString(300, u'x');
    // Saved as editors save: a new file renamed over the old one, which the folder's watcher
    // sees.
    replaceFile(folder + QStringLiteral("/package.json"),
                "{\"scripts\": {\"" + longName.toUtf8() + "\": \"" + longName.toUtf8() + "\"}}");
    // The reload happens once the watcher reports the replaced file, so the row is awaited rather
    // than expected at once.
    ASSERT_TRUE(waitUntil([&] { return sidebar->row(longName) != nullptr; }));
    sidebar->resize(240, 400);
    QApplication::processEvents();
    ScriptRow& row = *sidebar->row(longName);
    // The name label asks for no width of its own, so a long name cannot force the sidebar wider.
    EXPECT_LE(sidebar->minimumSizeHint().width(), 0);
    EXPECT_LE(row.x() + row.width(), 240);
    // The shown text is cut and ends in "…", and at under 100 characters it keeps only a part of
    // the 300.
    EXPECT_TRUE(row.nameLabel().shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(row.nameLabel().shownText().size(), 100);
}

TEST_F(ScriptSidebarTest, ASecondProjectStartsWithTheDrawerCollapsedAgain) {
    workspace->hideScript(QStringLiteral("b"));
    // The first project's drawer is left expanded to show that the expansion is not carried over.
    sidebar->setHiddenExpanded(true);
    const QString other = area.project(QStringLiteral("api"), packageJson({{"x", "echo x"}}));
    auto second = model->openProject(other, true).value();
    second->hideScript(QStringLiteral("x"));
    sidebar->setWorkspace(second);
    // A new workspace starts with the drawer collapsed, its only script hidden gives the
    // all-hidden body, and the first project's rows are gone.
    EXPECT_FALSE(sidebar->isHiddenExpanded());
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::allHidden);
    EXPECT_EQ(sidebar->row(QStringLiteral("a")), nullptr);
}

class EmptySidebarTest : public SidebarTest {
protected:
    EmptySidebarTest()
        : SidebarTest("{\"scripts\": {}}") {}
};

TEST_F(EmptySidebarTest, NoScriptsShowsThePlaceholderAndNoDrawer) {
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::noScripts);
    EXPECT_FALSE(sidebar->noScriptsView().isHidden());
    // The placeholder's labels are found by their object names.
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("noScriptsTitle"))->text(),
              QStringLiteral("No Scripts"));
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("noScriptsDescription"))->text(),
              QStringLiteral("Add scripts to package.json."));
    EXPECT_TRUE(sidebar->drawer().isHidden());
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("0"));
}

} // namespace

namespace {

class ScriptRowLookTest : public SidebarTest {
protected:
    // Two plain scripts and no heading.
    ScriptRowLookTest()
        : SidebarTest(packageJson({{"a", "echo a"}, {"b", "echo b"}})) {}

    // The row's fill over the sidebar, sampled where no control covers it.
    QColor fillOf(ScriptRow& row) {
        EXPECT_TRUE(waitUntilSettled(*sidebar)); // the hover fade
        // The row's corner in sidebar coordinates, so the grab covers exactly the row.
        const QPoint origin = row.mapTo(sidebar.get(), QPoint(0, 0));
        // The whole sidebar is grabbed over the row's rectangle, so the pixel is the row's fill as
        // drawn over the sidebar.
        return sidebar->grab(QRect(origin, row.size())).toImage().pixelColor(row.width() / 2, 3);
    }
};

// The resting and hovered fills are read on "b" before "a" is selected, so neither is touched by
// the selection.
TEST_F(ScriptRowLookTest, ASelectedRowKeepsTheSelectedFillWhileHovered) {
    ScriptRow& a = *sidebar->row(QStringLiteral("a"));
    ScriptRow& b = *sidebar->row(QStringLiteral("b"));
    const QColor resting = fillOf(b);
    hover(b);
    const QColor hovered = fillOf(b);
    unhover(b);
    workspace->setSelectedScriptID(QStringLiteral("a"));
    const QColor selected = fillOf(a);
    hover(a);
    EXPECT_EQ(fillOf(a), selected);
    EXPECT_NE(hovered, resting);
    EXPECT_NE(selected, hovered);
    // The selected fill is lighter than the hovered one.
    EXPECT_GT(selected.lightness(), hovered.lightness());
}

TEST_F(ScriptRowLookTest, AfterHideScriptNoControlKeepsTheKeyboardFocus) {
    QWidget window;
    // A second focusable widget in the window; focus must not move to it or to any other control
    // once the hidden row's button is gone.
    auto* field = new QLineEdit(&window);
    sidebar->setParent(&window);
    window.resize(400, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 5000));

    ScriptRow& a = *sidebar->row(QStringLiteral("a"));
    hover(a);
    QTest::mouseClick(&a.hideButton(), Qt::LeftButton);
    EXPECT_TRUE(workspace->hiddenScriptIDs().contains(QStringLiteral("a")));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == nullptr; }, 5000));
    // Reparented back before the local window is destroyed, so the window's destructor does not
    // delete the sidebar that the fixture still owns.
    sidebar->setParent(nullptr);
}

} // namespace

namespace {

class ManyScriptsSidebarTest : public SidebarTest {
protected:
    ManyScriptsSidebarTest()
        : SidebarTest(manyScripts()) {}

    // Builds {"scripts": {"task0": "run", "task1": "run", …}}; only the first entry is written
    // without a leading comma.
    static QByteArray manyScripts() {
        QByteArray json = "{\"scripts\": {";
        for (int index = 0; index < 300; ++index)
            json += (index ? ", \"task" : "\"task") + QByteArray::number(index) + "\": \"run\"";
        return json + "}}";
    }
};

TEST_F(ManyScriptsSidebarTest, RowsAreBuiltOnlyNearTheVisiblePartAndOnceScrolledTo) {
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("300"));
    EXPECT_TRUE(sidebar->row(QStringLiteral("task0")));
    // The header counts all 300, yet only the entries near the top have been built.
    EXPECT_LT(sidebar->listEntries().size(), 100);
    EXPECT_EQ(sidebar->row(QStringLiteral("task299")), nullptr);

    QScrollBar& bar = *sidebar->scriptList().verticalScrollBar();
    // Scrolling to the end builds the rows now in view.
    bar.setValue(bar.maximum());
    ScriptRow* last = sidebar->row(QStringLiteral("task299"));
    ASSERT_TRUE(last);
    // Row 299 at the 40-pixel pitch: 299 × 40 = 11960.
    EXPECT_EQ(last->y(), 299 * 40);
    // No run has started, so the dot's tooltip reads "Not Run".
    EXPECT_EQ(last->statusIndicator().toolTip(), QStringLiteral("Not Run"));

    // A change reaches the rows built so far, wherever they are.
    workspace->setSelectedScriptID(QStringLiteral("task299"));
    EXPECT_TRUE(last->isSelected());
    workspace->hideScript(QStringLiteral("task0"));
    // Hiding the first script moves every later row up one pitch, to 298 × 40 = 11920.
    EXPECT_EQ(last->y(), 298 * 40);
}

TEST_F(ManyScriptsSidebarTest, ASidebarThatOnlyGetsTallerFillsTheNewRoomWithRows) {
    ASSERT_EQ(sidebar->row(QStringLiteral("task40")), nullptr);
    // Same width, as when the window is maximised or made taller: the list's content keeps
    // its size, only the part of it in view grows.
    sidebar->resize(sidebar->width(), 1800);
    EXPECT_TRUE(waitUntil([&] { return sidebar->row(QStringLiteral("task40")) != nullptr; }));
    // Rows fill the new room without the list scrolling.
    EXPECT_EQ(sidebar->scriptList().verticalScrollBar()->value(), 0);
}

} // namespace

namespace {

class RepeatedNameSidebarTest : public SidebarTest {
protected:
    RepeatedNameSidebarTest()
        : SidebarTest(packageJson({{"a", "first"}, {"b", "echo b"}, {"a", "second"}})) {}
};

TEST_F(RepeatedNameSidebarTest, ARepeatedNameGetsARowPerRepeatSharingItsState) {
    QList<ScriptRow*> rows;
    for (QWidget* entry : sidebar->listEntries())
        rows.append(qobject_cast<ScriptRow*>(entry));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(shownToolTip(*rows[0]), QStringLiteral("first"));
    // shownToolTip strips any markup, so each row's tooltip is compared as its plain command.
    EXPECT_EQ(shownToolTip(*rows[2]), QStringLiteral("second"));
    workspace->setSelectedScriptID(QStringLiteral("a"));
    // Both "a" rows share one name, so selecting "a" selects both, and hiding "a" removes both
    // from the count.
    EXPECT_TRUE(rows[0]->isSelected() && rows[2]->isSelected());
    workspace->hideScript(QStringLiteral("a"));
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("1"));
}

class HeadingsOnlySidebarTest : public SidebarTest {
protected:
    // Only headings: no script for either heading to sit over.
    HeadingsOnlySidebarTest()
        : SidebarTest(packageJson({{":::Build", ""}, {":::Test", ""}})) {}
};

TEST_F(HeadingsOnlySidebarTest, ScriptsThatAreAllHeadingsShowNoScripts) {
    // Headings that head no visible script are dropped, which leaves no entries and the no-scripts
    // placeholder.
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::noScripts);
    EXPECT_TRUE(sidebar->listEntries().isEmpty());
    EXPECT_TRUE(sidebar->drawer().isHidden());
}

} // namespace
