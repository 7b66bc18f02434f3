// How the terminal view paints what libvterm leaves to it: faint, concealed, overlined and
// bold text in the ANSI colours, the cursor under reverse video; and which rows a repaint
// for new output covers.
#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/terminal/HostedTerminal.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <functional>
#include <utility>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QColor rgb(TerminalRgb color) {
    return QColor(color.red, color.green, color.blue);
}

struct PaintedScreen : HostedTerminal {
    using HostedTerminal::HostedTerminal;
    QImage image() const { return view->grab().toImage(); }
    // The brightest colour painted in cells [from, to) of `row`.
    QColor brightest(const QImage& image, int from, int to, int row) const {
        const QSizeF cell = view->cellSize();
        QColor best = Qt::black;
        for (int y = int(row * cell.height()); y < int((row + 1) * cell.height()); ++y) {
            for (int x = int(from * cell.width()); x < int(to * cell.width()); ++x) {
                const QColor color = image.pixelColor(x, y);
                if (color.lightness() > best.lightness())
                    best = color;
            }
        }
        return best;
    }
};

bool near(const QColor& a, const QColor& b, int slack = 3) {
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

TEST(TerminalViewPaint, FaintConcealedOverlinedAndBoldBlackTextAsXtermDrawsIt) {
    PaintedScreen painted;
    // Cells 0-3 plain, 5-8 faint, 10-13 concealed, 15-18 overlined, 20-23 bold black,
    // 25-28 black.
    painted.feed("HHHH \x1b[2mHHHH\x1b[0m \x1b[8mHHHH\x1b[0m \x1b[53mHHHH\x1b[0m "
                 "\x1b[1;30mHHHH\x1b[0m \x1b[30mHHHH\x1b[0m");
    const QImage image = painted.image();
    const QColor foreground = rgb(TerminalColors::kForeground);
    const QColor background = rgb(TerminalColors::kBackground);
    const QColor halfway((foreground.red() + background.red() + 1) / 2,
                         (foreground.green() + background.green() + 1) / 2,
                         (foreground.blue() + background.blue() + 1) / 2);

    EXPECT_TRUE(near(painted.brightest(image, 0, 4, 0), foreground))
        << painted.brightest(image, 0, 4, 0).name().toStdString();
    EXPECT_TRUE(near(painted.brightest(image, 5, 9, 0), halfway))
        << "faint: " << painted.brightest(image, 5, 9, 0).name().toStdString();
    EXPECT_EQ(painted.brightest(image, 10, 14, 0), background) << "concealed text shows";
    // The overline runs along the top edge of its cells only.
    const QSizeF cell = painted.view->cellSize();
    for (int column = 15; column < 19; ++column)
        EXPECT_EQ(image.pixelColor(int((column + 0.5) * cell.width()), 0), foreground) << column;
    EXPECT_EQ(image.pixelColor(int(2.5 * cell.width()), 0), background);
    EXPECT_TRUE(near(painted.brightest(image, 20, 24, 0), rgb(TerminalColors::kPalette[8])))
        << "bold black: " << painted.brightest(image, 20, 24, 0).name().toStdString();
    EXPECT_TRUE(near(painted.brightest(image, 25, 29, 0), rgb(TerminalColors::kPalette[0])))
        << "black: " << painted.brightest(image, 25, 29, 0).name().toStdString();
    saveScreenshot(*painted.view, QStringLiteral("terminal-attributes"));
}

TEST(TerminalViewPaint, TheCursorShowsUnderReverseVideo) {
    PaintedScreen painted;
    painted.host->activateWindow();
    painted.view->setFocus();
    painted.feed("abc\x1b[?5h");
    ASSERT_TRUE(painted.screen->isReverseVideo());
    const QImage image = painted.image();
    const QColor light = rgb(TerminalColors::kForeground);
    const QColor dark = rgb(TerminalColors::kBackground);
    // The screen is light; the cursor's cell (column 3), focused block or unfocused frame,
    // has the dark colour at its left edge.
    EXPECT_EQ(cellColor(image, *painted.view, 10, 0), light);
    EXPECT_EQ(cellColor(image, *painted.view, 3, 0, 0.0), dark)
        << (painted.view->hasFocus() ? "focused" : "unfocused");
    saveScreenshot(*painted.view, QStringLiteral("terminal-reverse-video-cursor"));
}

// Collects the regions the view paints.
class PaintRegions final : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST(TerminalViewPaint, NewOutputRepaintsOnlyTheRowsThatChanged) {
    PaintedScreen painted;
    // Wide characters, a combining mark and a wrapped row among coloured ones.
    QByteArray screenful = "wide \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81\r\n" +
                           QByteArray(painted.screen->columns() + 5, 'w') + "\r\n";
    for (int row = 3; row < painted.screen->rows() - 1; ++row)
        screenful += "\x1b[3" + QByteArray::number(row % 8) + "mrow " + QByteArray::number(row) +
                     "\x1b[0m\r\n";
    // Painted, with nothing of it left to paint: every paint from now on is the next
    // output's.
    const auto paintedAll = [&](int before) {
        const bool done = waitUntil(
            [&] { return painted.view->paintCount() > before && !painted.view->isRepaintDue(); });
        QApplication::sendPostedEvents(); // a paint asked for is done now
        return done;
    };
    painted.feed(screenful);
    ASSERT_TRUE(paintedAll(0));
    PaintRegions paints;
    painted.view->installEventFilter(&paints);
    auto paintAfter = [&](const QByteArray& output) {
        paints.regions.clear();
        const int before = painted.view->paintCount();
        painted.screen->feed(output);
        EXPECT_TRUE(paintedAll(before));
        EXPECT_EQ(paints.regions.size(), 1u);
        return paints.regions.empty() ? QRegion() : paints.regions.back();
    };
    const int rowHeight = int(painted.view->cellSize().height());
    const int lastRow = painted.screen->rows() - 1;
    auto rowRegion = [&](int row) {
        const int bottom = row == lastRow ? painted.view->height() : (row + 1) * rowHeight;
        return QRegion(0, row * rowHeight, painted.view->width(), bottom - row * rowHeight);
    };

    // One line rewritten in place, the cursor back where it was: that row alone.
    EXPECT_EQ(paintAfter("\x1b"
                         "7\x1b[4;1H\x1b[1;32mchanged\x1b[0m\x1b"
                         "8"),
              rowRegion(3));
    // The cursor moves: its old and new rows.
    EXPECT_EQ(paintAfter("\x1b[7;3H"), rowRegion(lastRow) + rowRegion(6));
    // Output that scrolls moves every row: all of them.
    EXPECT_EQ(paintAfter("\x1b[99;1H\r\nnew line").boundingRect(), painted.view->rect());
    painted.view->removeEventFilter(&paints);
}

// What the window shows after the view's own repaints, rather than a fresh paint of it all.
QImage shownInWindow(const QWidget& view) {
    const QPoint at = view.mapTo(view.window(), QPoint());
    return view.screen()
        ->grabWindow(view.window()->winId(), at.x(), at.y(), view.width(), view.height())
        .toImage();
}

TEST(TerminalViewPaint, RepaintsOfSomeRowsShowTheirNewLookAndKeepTheCursor) {
    PaintedScreen painted;
    // Focused, the cursor is a block filling its cell.
    painted.host->activateWindow();
    painted.view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return painted.view->hasFocus(); }));
    painted.feed("\x1b[3;1H\x1b[31mHHHH\x1b[0m\x1b[6;3H");
    // Feeds `output`, then waits until the window shows what `shows` looks for (a paint
    // already due for earlier output may come first); returns the last picture taken.
    const auto paintAfter = [&](const QByteArray& output,
                                const std::function<bool(const QImage&)>& shows) {
        painted.screen->feed(output);
        QImage shown;
        waitUntil([&] {
            shown = shownInWindow(*painted.view);
            return !shown.isNull() && shows(shown);
        });
        return shown;
    };
    const QColor red = rgb(TerminalColors::kPalette[1]);
    const QColor green = rgb(TerminalColors::kPalette[2]);
    const QColor background = rgb(TerminalColors::kBackground);
    const QImage first = paintAfter("\x1b[4;1Hx\x1b[6;3H", [&](const QImage& image) {
        return near(painted.brightest(image, 0, 4, 2), red) &&
               cellColor(image, *painted.view, 2, 5) != background;
    });
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(near(painted.brightest(first, 0, 4, 2), red))
        << painted.brightest(first, 0, 4, 2).name().toStdString();
    const QColor cursor = cellColor(first, *painted.view, 2, 5);
    ASSERT_NE(cursor, background) << "no cursor drawn";

    // The same characters in another colour only: the row shows the new colour, and the
    // cursor, on a row not repainted, stays.
    const QImage recoloured = paintAfter(
        "\x1b"
        "7\x1b[3;1H\x1b[32mHHHH\x1b[0m\x1b"
        "8",
        [&](const QImage& image) { return near(painted.brightest(image, 0, 4, 2), green); });
    EXPECT_TRUE(near(painted.brightest(recoloured, 0, 4, 2), green))
        << painted.brightest(recoloured, 0, 4, 2).name().toStdString();
    EXPECT_EQ(cellColor(recoloured, *painted.view, 2, 5), cursor);

    // The cursor moves: it shows on its new row and leaves the old one.
    const QImage moved = paintAfter("\x1b[9;5H", [&](const QImage& image) {
        return cellColor(image, *painted.view, 4, 8) == cursor;
    });
    EXPECT_EQ(cellColor(moved, *painted.view, 4, 8), cursor);
    EXPECT_EQ(cellColor(moved, *painted.view, 2, 5), background);
}

// Feeds more output as the view is about to paint, so that it arrives after the view chose
// the rows to repaint and before they are painted.
class FeedAtPaint final : public QObject {
public:
    FeedAtPaint(TerminalScreen& screen, QByteArray more)
        : screen_(screen)
        , more_(std::move(more)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !more_.isEmpty())
            screen_.feed(std::exchange(more_, QByteArray()));
        return false;
    }

private:
    TerminalScreen& screen_;
    QByteArray more_;
};

TEST(TerminalViewPaint, WhatChangesBeforeARepaintOfSomeRowsIsShownToo) {
    const QColor background = rgb(TerminalColors::kBackground);
    const QColor green = rgb(TerminalColors::kPalette[2]);
    struct Case {
        const char* name;
        QByteArray more;
        std::function<bool(const QImage&, PaintedScreen&, const QColor& cursor)> shown;
    };
    const Case cases[] = {
        {"text on another row",
         "\x1b"
         "7\x1b[10;1H\x1b[32mlast\x1b[0m\x1b"
         "8",
         [&](const QImage& image, PaintedScreen& painted, const QColor&) {
             return near(painted.brightest(image, 0, 4, 9), green);
         }},
        {"the cursor moved to another row", "\x1b[8;1H",
         [&](const QImage& image, PaintedScreen& painted, const QColor& cursor) {
             return cellColor(image, *painted.view, 0, 7) == cursor &&
                    cellColor(image, *painted.view, 2, 5) == background;
         }},
        {"the cursor hidden", "\x1b[?25l",
         [&](const QImage& image, PaintedScreen& painted, const QColor&) {
             return cellColor(image, *painted.view, 2, 5) == background;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedScreen painted;
        painted.host->activateWindow();
        painted.view->setFocus();
        ASSERT_TRUE(waitUntil([&] { return painted.view->hasFocus(); }));
        painted.feed("\x1b[6;3H");
        ASSERT_TRUE(waitUntil([&] {
            return cellColor(shownInWindow(*painted.view), *painted.view, 2, 5) != background;
        }));
        const QColor cursor = cellColor(shownInWindow(*painted.view), *painted.view, 2, 5);

        // Row 1 changes and is asked to be repainted; `more` comes just before that paint.
        FeedAtPaint feeder(*painted.screen, c.more);
        painted.view->installEventFilter(&feeder);
        painted.screen->feed("\x1b"
                             "7\x1b[2;1Hsecond\x1b"
                             "8");
        EXPECT_TRUE(waitUntil([&] {
            return c.shown(shownInWindow(*painted.view), painted, cursor);
        })) << "what came before the paint is never shown";
        painted.view->removeEventFilter(&feeder);
    }
}

TEST(TerminalViewPaint, ASelectionMovesWithItsTextAtTheCapWhereTheRowsLookTheSame) {
    PaintedScreen painted;
    QByteArray same;
    for (int line = 0; line < TerminalScreen::kScrollbackLines + 100; ++line)
        same += "same\r\n";
    painted.feed(same);
    ASSERT_EQ(painted.screen->scrollbackCount(), TerminalScreen::kScrollbackLines);
    const QColor background = rgb(TerminalColors::kBackground);
    QTest::mousePress(painted.view, Qt::LeftButton, Qt::NoModifier, painted.at(0, 3));
    QTest::mouseMove(painted.view, painted.at(20, 3));
    QTest::mouseRelease(painted.view, Qt::LeftButton, Qt::NoModifier, painted.at(20, 3));
    ASSERT_TRUE(painted.view->hasSelection());
    ASSERT_TRUE(waitUntil([&] {
        return cellColor(shownInWindow(*painted.view), *painted.view, 10, 3) != background;
    }));
    const QColor highlight = cellColor(shownInWindow(*painted.view), *painted.view, 10, 3);

    // Two more of the same lines: every row's cells stay as they were, but the selected line
    // is now two rows up.
    painted.feed("same\r\nsame\r\n");
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = shownInWindow(*painted.view);
        return cellColor(shown, *painted.view, 10, 1) == highlight &&
               cellColor(shown, *painted.view, 10, 3) == background;
    }));
}

} // namespace
