/*
 * Drives the tray monitor widget against a live model fixture. Each test opens projects and starts
 * scripts, builds a MenuBarMonitor (alone or inside a MenuBarExtra), and polls with waitUntil
 * until the asynchronous runs and the rows agree before asserting. The checks cover the header
 * title and summary, per-project section titles, and each row's name, state line, dot colour and
 * control. They also cover what clicking those controls does to the runs. Further tests pin where
 * the window sits relative to the edge it opened at, how the main window is opened, how long names
 * are elided, and which ink the icon uses for the panel behind it.
 */
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarIcon.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/MenuBarRowControl.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "Ploverkit/interface/tray/TrayPanelColor.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Adds only a helper for reading row names; the model comes from InterfaceModelTest.
class MenuBarMonitorTest : public InterfaceModelTest {
protected:
    // Collects each row's nameText in the order monitor.rows() returns them, so one expectation
    // can compare the full ordering. Rows with equal names stay as separate entries.
    static QStringList rowNames(const MenuBarMonitor& monitor) {
        QStringList names;
        for (MenuBarSessionRow* row : monitor.rows())
            names << row->nameText();
        return names;
    }
};

} // namespace

// With a single project the header takes that project's name and no section titles appear. The
// test also pins the fixed width, the row height, the control size and the prefix of the running
// state's text.
TEST_F(MenuBarMonitorTest, OneProjectShowsItsNameAndRowsWithoutSectionTitles) {
    auto web = open(QStringLiteral("web"));
    auto serve = start(*web, QStringLiteral("serve"));
    // The empty second argument is the callback the open button runs. Nothing here clicks that
    // button.
    MenuBarMonitor monitor(*model, {});
    // Both conditions are awaited together because the run turns active and the monitor adds its
    // row asynchronously.
    ASSERT_TRUE(
        waitUntil([&] { return serve->status().isActive() && monitor.rows().size() == 1; }));
    EXPECT_EQ(monitor.width(), 310);
    EXPECT_EQ(monitor.titleLabel().text(), QStringLiteral("web"));
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("1 running"));
    EXPECT_TRUE(monitor.sectionTitles().isEmpty());
    EXPECT_FALSE(monitor.stopAllButton().isHidden());

    MenuBarSessionRow& row = *monitor.rows().front();
    EXPECT_EQ(row.height(), 52);
    EXPECT_EQ(row.nameText(), QStringLiteral("serve"));
    ASSERT_TRUE(row.control());
    EXPECT_EQ(row.control()->symbol(), QStringLiteral("stop.fill"));
    EXPECT_EQ(row.control()->toolTip(), QStringLiteral("Stop serve"));
    EXPECT_EQ(row.control()->size(), QSize(28, 24));
    EXPECT_EQ(row.dotColor(), QColor(0x30, 0xD1, 0x58));
    // Only the prefix is compared: depending on how long the wait above took, the timer may read
    // anything from 00:00:00 to 00:00:09.
    EXPECT_TRUE(row.stateText().startsWith(QStringLiteral("Running · 00:00:0")));

    // The row's stop control stops the run; the row leaves once it has stopped.
    row.control()->click();
    // The click only asks the run to stop. The status change and the row's removal arrive later,
    // which is why there are two separate waits.
    ASSERT_TRUE(waitUntil([&] { return !serve->status().isActive(); }));
    EXPECT_TRUE(waitUntil([&] { return monitor.rows().isEmpty(); }));
    // The summary keeps showing a zero count instead of disappearing.
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("0 running"));
}

// Three projects with mixed results: web's ok script ends on its own, api's fail script fails, and
// the other three keep running. The summary reads 3 running and 1 failed.
TEST_F(MenuBarMonitorTest, SeveralProjectsAreTitledAndFailedRunsCanBeCleared) {
    auto web = open(QStringLiteral("web"));
    auto api = open(QStringLiteral("api"));
    auto tools = open(QStringLiteral("tools"));
    start(*web, QStringLiteral("serve"));
    start(*web, QStringLiteral("ok"));
    start(*api, QStringLiteral("serve"));
    start(*api, QStringLiteral("fail"));
    start(*tools, QStringLiteral("serve"));
    // MenuBarExtra owns the monitor here, so its accessibility text and inserted state can be
    // checked alongside the rows.
    MenuBarExtra extra(*model, {});
    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(waitUntil([&] {
        return monitor.summaryLabel().text() == QStringLiteral("3 running · 1 failed") &&
               !web->session(QStringLiteral("ok"))->status().isActive();
    }));
    EXPECT_EQ(monitor.titleLabel().text(), QStringLiteral("Ploverkit"));
    // Rows follow the order the projects were opened in, then start order within a project. The ok
    // run, which finished without failing, has no row, while the failed run keeps one.
    EXPECT_EQ(rowNames(monitor), QStringList({"serve", "serve", "fail", "serve"}));
    const auto titles = monitor.sectionTitles();
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("web"));
    // The first section title has a top margin of 2, smaller than the 8 given to later titles,
    // which need space to separate them from the rows above.
    EXPECT_EQ(titles[0]->contentsMargins(), QMargins(4, 2, 4, 1));
    EXPECT_EQ(titles[1]->text(), QStringLiteral("api"));
    EXPECT_EQ(titles[1]->contentsMargins(), QMargins(4, 8, 4, 1));
    EXPECT_EQ(extra.accessibilityText(), QStringLiteral("Ploverkit has a failed script"));

    // Stop All stops every active run; the failed one stays to be cleared.
    monitor.stopAllButton().click();
    // Rows update only after the runs report that they have ended, so the model and the rows are
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 1; }));
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("0 running · 1 failed"));
    EXPECT_TRUE(monitor.stopAllButton().isHidden());
    // With only api's failed row left, the monitor behaves as a one-project view: the title
    // becomes api and the section titles go away.
    EXPECT_EQ(monitor.titleLabel().text(), QStringLiteral("api"));
    EXPECT_TRUE(monitor.sectionTitles().isEmpty());

    MenuBarSessionRow* failed = monitor.rows().front();
    EXPECT_EQ(failed->dotColor(), QColor(0xFF, 0x45, 0x3A));
    // Only the prefix is fixed; the text after the separator varies.
    EXPECT_TRUE(failed->stateText().startsWith(QStringLiteral("Failed (3) · ")));
    ASSERT_TRUE(failed->control());
    EXPECT_EQ(failed->control()->symbol(), QStringLiteral("xmark"));
    EXPECT_EQ(failed->control()->toolTip(), QStringLiteral("Clear Failed Run"));
    // Clearing takes effect at once: the rows are checked straight after the click, with no wait.
    failed->control()->click();
    EXPECT_TRUE(monitor.rows().isEmpty());
    // With no rows left, the accessibility text no longer mentions a failure and the extra reports
    // itself as not inserted.
    EXPECT_EQ(extra.accessibilityText(), QStringLiteral("Ploverkit is running scripts"));
    EXPECT_FALSE(extra.isInserted());
}

// A run waiting for input and a terminal busy with a foreground command each get a row. The static
// state and duration helpers are checked with fixed times, and a screenshot is rendered before the
// command is interrupted.
TEST_F(MenuBarMonitorTest, WaitingRunsAndTheBusyTerminalShowTheirOwnLines) {
    auto web = open(QStringLiteral("web"));
    auto ask = start(*web, QStringLiteral("ask"));
    ASSERT_TRUE(waitUntil([&] { return ask->isWaitingForInput(); }));
    web->showTerminal();
    auto shell = web->terminalSession();
    ASSERT_TRUE(waitUntil([&] { return shell->status().isActive(); }));
    // The carriage return submits the line as Enter would, starting a long command that keeps
    // isRunningCommand true for the rest of the test.
    shell->sendInput("sleep 30\r");
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));

    MenuBarMonitor monitor(*model, {});
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 2; }));
    MenuBarSessionRow* waiting = nullptr;
    MenuBarSessionRow* terminal = nullptr;
    for (MenuBarSessionRow* row : monitor.rows())
        (row->nameText() == QStringLiteral("Terminal") ? terminal : waiting) = row;
    ASSERT_TRUE(waiting && terminal);

    // Twelve seconds after its start, the waiting run reads so in amber; its dot stays green.
    const QDateTime later = ask->startedAt()->addSecs(12);
    // stateLine takes the moment to measure against, so the 12 elapsed seconds render exactly as
    // 00:00:12 regardless of the real clock.
    EXPECT_EQ(MenuBarSessionRow::stateLine(*ask, later), QStringLiteral("Needs Input · 00:00:12"));
    EXPECT_TRUE(waiting->showsKeyboard());
    EXPECT_EQ(waiting->dotColor(), QColor(0x30, 0xD1, 0x58));
    EXPECT_FALSE(terminal->showsKeyboard());

    // The terminal counts from its command's start, and its control interrupts the command.
    ASSERT_TRUE(shell->commandStartedAt());
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the result is 01:02:05. A moment 5
    // seconds before the start clamps to zero instead of going negative.
    EXPECT_EQ(MenuBarSessionRow::durationText(*shell, shell->commandStartedAt()->addSecs(3725)),
              QStringLiteral("01:02:05"));
    EXPECT_EQ(MenuBarSessionRow::durationText(*shell, shell->commandStartedAt()->addSecs(-5)),
              QStringLiteral("00:00:00"));
    ASSERT_TRUE(terminal->control());
    EXPECT_EQ(terminal->control()->toolTip(), QStringLiteral("Interrupt Terminal Command"));
    monitor.show();
    QApplication::processEvents();
    // The image is twice the widget's size, with a device pixel ratio of 2, so render draws at
    // double resolution for a sharp screenshot.
    QImage shot(monitor.size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    QPainter painter(&shot);
    monitor.render(&painter);
    painter.end();
    saveScreenshot(shot, QStringLiteral("tray-monitor.png"));

    terminal->control()->click();
    EXPECT_TRUE(waitUntil([&] { return !shell->isRunningCommand(); }));
    EXPECT_TRUE(shell->status().isActive()); // the shell itself goes on
}

// With no tray icon to anchor to, the monitor opens at the pointer. For a pointer near the bottom
// and near the top, the test checks which edge is anchored, that this edge stays put as rows come
// and go, and that the window stays inside the available screen area.
TEST_F(MenuBarMonitorTest, TheOpenMonitorKeepsTheEdgeItOpenedAgainstAndStaysOnScreen) {
    auto web = open(QStringLiteral("web"));
    auto api = open(QStringLiteral("api"));
    start(*web, QStringLiteral("serve"));
    MenuBarExtra extra(*model, {});
    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 1; }));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // No tray here: the monitor opens at the pointer, as it would beside an icon on a panel
    // along the bottom or the top of the screen.
    const struct {
        const char* panel;
        int pointerY;
    } cases[] = {{"bottom", screen.bottom() - 10}, {"top", screen.top() + 10}};
    for (const auto& anchored : cases) {
        SCOPED_TRACE(anchored.panel);
        // Near the bottom the monitor grows upward, so its bottom edge is the one that must not
        // move; near the top it is the top edge.
        const bool atBottom = anchored.pointerY > screen.center().y();
        const auto anchoredEdge = [&] {
            return atBottom ? monitor.frameGeometry().bottom() : monitor.frameGeometry().top();
        };
        QCursor::setPos(screen.left() + 40, anchored.pointerY);
        // Stops the case if the pointer could not be moved, because every later check depends on
        // where the pointer is.
        ASSERT_EQ(QCursor::pos().y(), anchored.pointerY);
        extra.showMonitor();
        ASSERT_TRUE(waitUntil([&] { return monitor.isVisible(); }));
        const int shortHeight = monitor.height();
        const int edge = anchoredEdge();
        // The anchored edge lies on the centre side of the pointer: above it for a bottom panel
        // and below it for a top one.
        EXPECT_TRUE(atBottom ? edge < anchored.pointerY : edge > anchored.pointerY) << edge;

        // Two more runs make it taller, their end makes it short again: the edge stays.
        auto ask = start(*web, QStringLiteral("ask"));
        auto serve = start(*api, QStringLiteral("serve"));
        ASSERT_TRUE(waitUntil(
            [&] { return monitor.rows().size() == 3 && monitor.height() > shortHeight; }));
        EXPECT_EQ(anchoredEdge(), edge);
        EXPECT_TRUE(screen.contains(monitor.frameGeometry()));
        ask->stopRun();
        serve->stopRun();
        ASSERT_TRUE(waitUntil(
            [&] { return monitor.rows().size() == 1 && monitor.height() == shortHeight; }));
        EXPECT_EQ(anchoredEdge(), edge);
        // Hiding the monitor means the next case opens it again at its own pointer position,
        // instead of finding it already visible.
        monitor.hide();
    }
}

// The open button calls the supplied callback exactly once. openMainWindow is then checked on its
// own: a window that was minimized and then closed is shown again, no longer minimized, and with
// no window the factory's window is created and shown.
TEST_F(MenuBarMonitorTest, OpenPloverkitRestoresOrCreatesTheMainWindow) {
    int opened = 0;
    MenuBarMonitor monitor(*model, [&] { ++opened; });
    monitor.openButton().click();
    EXPECT_EQ(opened, 1);

    QWidget closed;
    closed.showMinimized();
    closed.close();
    // An empty factory is enough because an existing window is passed.
    openMainWindow(&closed, {});
    EXPECT_TRUE(closed.isVisible());
    EXPECT_FALSE(closed.isMinimized());

    std::unique_ptr<QWidget> created;
    // The factory returns a raw pointer; ownership stays with the test's unique_ptr.
    openMainWindow(nullptr, [&] {
        created = std::make_unique<QWidget>();
        return created.get();
    });
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->isVisible());
}

// The name contains an ampersand, markup-like text and 200 filler characters, so it tests
// plain-text display and also forces elision in the middle.
TEST_F(MenuBarMonitorTest, LongNamesAreShortenedAndTheMonitorKeepsItsWidth) {
    const QString name = QStringLiteral("R&D <b>") + QString(200, u'x') + QStringLiteral("-end");
    auto project = open(name);
    start(*project, QStringLiteral("serve"));
    MenuBarMonitor monitor(*model, {});
    monitor.show();
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(monitor.width(), 310);
    // text() keeps the full name; only shownText() is elided.
    EXPECT_EQ(monitor.titleLabel().text(), name);
    const QString shown = static_cast<ElidedLabel&>(monitor.titleLabel()).shownText();
    // The ampersand and the tag appear literally at the start, so the label reads neither as a
    // mnemonic nor as rich text, and the kept "-end" shows the elision is in the middle.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("R&D <b>"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-end"))) << shown.toStdString();
    // The title ends at least 10 pixels inside the 310-pixel width instead of widening the
    // monitor.
    EXPECT_LE(monitor.titleLabel().geometry().right(), 310 - 10);
}

// Each panel colour is paired with the ink menuBarInkFor must return: 0x1C1C1E for the first two
// and white for the other three.
TEST(MenuBarIcon, TheInkSuitsThePanelItIsSeenOn) {
    const std::vector<std::pair<QColor, QColor>> cases = {
        {QColor(0xDC, 0xDA, 0xD5), QColor(0x1C, 0x1C, 0x1E)}, // trayer's default grey
        {QColor(Qt::white), QColor(0x1C, 0x1C, 0x1E)},
        {QColor(0x1C, 0x1C, 0x1E), QColor(Qt::white)},
        {QColor(Qt::black), QColor(Qt::white)},
        {QColor(0x3C, 0x6E, 0xB4), QColor(Qt::white)}, // a saturated blue panel
    };
    for (const auto& [panel, ink] : cases)
        EXPECT_EQ(menuBarInkFor(panel), ink) << panel.name().toStdString();

    // The panel is read from the corners of the icon's place, where the icon never draws.
    QImage place(22, 22, QImage::Format_ARGB32);
    // The 18-pixel icon drawn at (2, 2) leaves a 2-pixel border around it on the 22-pixel image,
    // so the corners still hold the fill colour.
    place.fill(QColor(0xDC, 0xDA, 0xD5));
    QPainter painter(&place);
    painter.drawPixmap(2, 2, menuBarIcon(Qt::black).pixmap(18, 18));
    painter.end();
    EXPECT_EQ(panelColorIn(place)->name(), QStringLiteral("#dcdad5"));
    // A null image yields no colour rather than a default one.
    EXPECT_FALSE(panelColorIn(QImage()));
}
