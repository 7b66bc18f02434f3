// The painting terminal view over real runs and plain screens: colours as painted, keys
// as bytes, selection and copy, the scroll-back under the wheel, links, repaint pacing and
// hostile output.
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/terminal/HostedTerminal.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Builds an opaque QColor from the three channels of a TerminalRgb, so palette entries compare
// directly with pixels read from a grabbed image.
QColor rgb(TerminalRgb color) {
    return QColor(color.red, color.green, color.blue);
}

using HostedScreen = HostedTerminal;

class TerminalViewRunTest : public InterfaceTest {
protected:
    // Registers two shell scripts by name for start() to run. "colors" prints a coloured listing
    // and "ask" prompts and reads a line. Both end by exec'ing a long sleep, so the program is
    // still running while the test attaches a view and reads its screen.
    TerminalViewRunTest()
        : InterfaceTest({
              {QStringLiteral("colors"),
               // An ls-like listing: a red, a blue (256 colours) and a true-colour
               // background, inverse video, and green full blocks.
               "printf '\\033[41m RED \\033[0m \\033[48;5;21m IDX \\033[0m "
               "\\033[48;2;10;200;30m RGB \\033[0m \\033[7;34m INV \\033[0m\\n'\n"
               "printf '\\033[32m\\342\\226\\210\\342\\226\\210\\342\\226\\210\\033[0m "
               "\\033[1mbold\\033[0m \\033[4munder\\033[0m\\n'\n"
               "exec sleep 60\n"},
              {QStringLiteral("ask"),
               "printf 'Name? '; read answer; echo \"got:$answer\"; exec sleep 60\n"},
          }) {}
};

TEST_F(TerminalViewRunTest, PaintsARunsColoursWithThePalette) {
    // Waiting for "under", which the second printf writes last, makes sure both listing lines are
    // on the screen before anything is painted.
    const auto run = start(QStringLiteral("colors"));
    ASSERT_TRUE(waitForText(*run, QStringLiteral("under")));
    // The aliasing constructor of shared_ptr shares ownership with run while pointing at its
    // screen, so the screen lives as long as the view holds it, without a second owner of the
    // screen itself.
    TerminalScreenView host(std::shared_ptr<TerminalScreen>(run, &run->screen()), false);
    host.resize(640, 200);
    host.show();
    TerminalView& view = *host.hostedView();
    QApplication::processEvents();
    const QImage image = view.grab().toImage();

    // The listing: " RED " at 0-4, " IDX " at 6-10, " RGB " at 12-16, " INV " at 18-22.
    const int row = rowStartingWith(run->screen(), QStringLiteral(" RED "));
    // On failure the whole screen text is printed, which shows whether the listing arrived at all.
    ASSERT_GE(row, 0) << run->screen().text().toStdString();
    // Column 0 is the leading space of " RED ", painted with SGR 41, which is palette index 1.
    // Column 6 uses 48;5;21 (indexed colour 21), and column 12 uses the true-colour triple
    // 10,200,30. Column 18 is inverse video with foreground 34, so its cell shows palette blue
    // (index 4) as the background.
    EXPECT_EQ(cellColor(image, view, 0, row), rgb(TerminalColors::kPalette[1]));
    EXPECT_EQ(cellColor(image, view, 6, row), rgb(TerminalColors::indexedColor(21)));
    EXPECT_EQ(cellColor(image, view, 12, row), QColor(10, 200, 30));
    EXPECT_EQ(cellColor(image, view, 18, row), rgb(TerminalColors::kPalette[4]));
    // Column 5 is the plain space after "\033[0m", so it must show the default background and not
    // bleed the colour of either neighbour.
    EXPECT_EQ(cellColor(image, view, 5, row), rgb(TerminalColors::kBackground));
    // Green full blocks paint the palette's green in the middle of the cell.
    EXPECT_EQ(cellColor(image, view, 1, row + 1), rgb(TerminalColors::kPalette[2]));
    saveScreenshot(view, QStringLiteral("terminal-colours"));
}

// "got:plover" can only appear once all six letters and the Return key have reached the program's
// read, so the text proves the bytes travelled from the view to the program.
TEST_F(TerminalViewRunTest, TypedKeysReachTheProgram) {
    const auto run = start(QStringLiteral("ask"));
    ASSERT_TRUE(waitForText(*run, QStringLiteral("Name?")));
    TerminalScreenView host(std::shared_ptr<TerminalScreen>(run, &run->screen()), false);
    host.resize(500, 200);
    host.show();
    QTest::keyClicks(host.hostedView(), QStringLiteral("plover"));
    QTest::keyClick(host.hostedView(), Qt::Key_Return);
    EXPECT_TRUE(waitForText(*run, QStringLiteral("got:plover")));
}

// Each case gives a key, its modifiers, the text Qt would attach to the event, and the bytes the
// view must send. The bytes are compared as spaced hex, so NUL, ESC and DEL stay readable in a
// failure.
TEST(TerminalViewKeys, KeysBecomeTheBytesATerminalSends) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray bytes;
    };
    // Several cases carry empty text yet expect a control byte: Ctrl+] gives 0x1d and
    // Ctrl+Backspace gives 0x08. The view must therefore derive these from the key and modifiers,
    // not only from the event's text. The digit row follows xterm: Ctrl+2 is NUL, Ctrl+3 to Ctrl+7
    // are 0x1b to 0x1f, and Ctrl+8 is DEL. Ctrl+1 and Ctrl+. have no control form and send the
    // plain character.
    const std::vector<Case> cases = {
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), "a"},
        {Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), "A"},
        {Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), "\x03"},
        {Qt::Key_R, Qt::ControlModifier, QStringLiteral("\x12"), "\x12"},
        {Qt::Key_BracketRight, Qt::ControlModifier, QString(), "\x1d"},
        {Qt::Key_X, Qt::AltModifier, QStringLiteral("x"), "\x1bx"},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), "\t"},
        {Qt::Key_Backspace, Qt::NoModifier, QString(), "\x7f"},
        {Qt::Key_Escape, Qt::NoModifier, QString(), "\x1b"},
        {Qt::Key_Up, Qt::NoModifier, QString(), "\x1b[A"},
        {Qt::Key_Left, Qt::ControlModifier, QString(), "\x1b[1;5D"},
        {Qt::Key_Delete, Qt::NoModifier, QString(), "\x1b[3~"},
        {Qt::Key_F1, Qt::NoModifier, QString(), "\x1bOP"},
        {Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"), "\xc3\xa9"},
        // Ctrl+key is the classic control character, never a CSI u sequence.
        {Qt::Key_M, Qt::ControlModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_J, Qt::ControlModifier, QStringLiteral("\n"), "\n"},
        {Qt::Key_I, Qt::ControlModifier, QStringLiteral("\t"), "\t"},
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), "\x01"},
        {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"), "\x1a"},
        {Qt::Key_BracketLeft, Qt::ControlModifier, QStringLiteral("\x1b"), "\x1b"},
        {Qt::Key_Backslash, Qt::ControlModifier, QStringLiteral("\x1c"), "\x1c"},
        {Qt::Key_Slash, Qt::ControlModifier, QString(), "\x1f"},
        {Qt::Key_Space, Qt::ControlModifier, QString(), QByteArray("\0", 1)},
        {Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, QString(), QByteArray("\0", 1)},
        {Qt::Key_AsciiCircum, Qt::ControlModifier | Qt::ShiftModifier, QString(), "\x1e"},
        {Qt::Key_Underscore, Qt::ControlModifier | Qt::ShiftModifier, QString(), "\x1f"},
        {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, QString(), "?"},
        {Qt::Key_2, Qt::ControlModifier, QString(), QByteArray("\0", 1)},
        {Qt::Key_3, Qt::ControlModifier, QString(), "\x1b"},
        {Qt::Key_4, Qt::ControlModifier, QString(), "\x1c"},
        {Qt::Key_5, Qt::ControlModifier, QString(), "\x1d"},
        {Qt::Key_6, Qt::ControlModifier, QString(), "\x1e"},
        {Qt::Key_7, Qt::ControlModifier, QString(), "\x1f"},
        {Qt::Key_8, Qt::ControlModifier, QString(), "\x7f"},
        {Qt::Key_1, Qt::ControlModifier, QString(), "1"},
        {Qt::Key_Period, Qt::ControlModifier, QString(), "."},
        // Alt is an ESC before what the key types.
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, QString(), "\x1b\x03"},
        {Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("X"), "\x1bX"},
        {Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r"), "\x1b\r"},
        {Qt::Key_Backspace, Qt::AltModifier, QString(), "\x1b\x7f"},
        // Shift and Ctrl change Return, Tab, Backspace and Escape as in xterm.
        {Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_Backspace, Qt::ControlModifier, QString(), "\x08"},
        {Qt::Key_Backspace, Qt::ShiftModifier, QString(), "\x7f"},
        {Qt::Key_Escape, Qt::ShiftModifier, QString(), "\x1b"},
        {Qt::Key_Backtab, Qt::ShiftModifier, QString(), "\x1b[Z"},
        // The keypad as xterm's in its normal mode.
        {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, QStringLiteral("\r"), "\r"},
        {Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"), "5"},
        {Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"), "+"},
        {Qt::Key_Slash, Qt::KeypadModifier, QStringLiteral("/"), "/"},
        {Qt::Key_Period, Qt::KeypadModifier, QStringLiteral("."), "."},
        {Qt::Key_Home, Qt::KeypadModifier, QString(), "\x1b[H"},
        {Qt::Key_Up, Qt::KeypadModifier, QString(), "\x1b[A"},
        {Qt::Key_Clear, Qt::KeypadModifier, QString(), "\x1b[E"},
        // Named keys with modifiers.
        {Qt::Key_F5, Qt::ShiftModifier, QString(), "\x1b[15;2~"},
        {Qt::Key_PageUp, Qt::NoModifier, QString(), "\x1b[5~"},
        {Qt::Key_End, Qt::NoModifier, QString(), "\x1b[F"},
        // Shift with PageUp, PageDown, Home and End moves through the scroll-back instead.
        {Qt::Key_PageUp, Qt::ShiftModifier, QString(), ""},
        {Qt::Key_PageDown, Qt::ShiftModifier, QString(), ""},
        {Qt::Key_Home, Qt::ShiftModifier, QString(), ""},
        {Qt::Key_End, Qt::ShiftModifier, QString(), ""},
        // Copy with nothing selected types nothing.
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QString(), ""},
        {Qt::Key_Shift, Qt::ShiftModifier, QString(), ""},
    };
    // One hosted screen serves every case. Clearing sent first means each case is compared only
    // with the bytes its own key produced.
    HostedScreen hosted;
    for (const Case& c : cases) {
        hosted.sent.clear();
        // sendEvent delivers the press synchronously, so sent is complete by the time the
        // expectation reads it.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(hosted.view, &press);
        EXPECT_EQ(hosted.sent.toHex(' '), c.bytes.toHex(' '))
            << "key "
            << QKeySequence(QKeyCombination(c.modifiers, Qt::Key(c.key))).toString().toStdString()
            << " (" << c.key << ") modifiers " << c.modifiers;
    }
    // Checked once, after all the keys: the view marks itself with a true "ploverkitProgramKeys"
    // property.
    EXPECT_TRUE(hosted.view->property("ploverkitProgramKeys").toBool());
}

TEST(TerminalViewKeys, PasteIsBracketedOnlyWhenTheProgramAsks) {
    HostedScreen hosted;
    QGuiApplication::clipboard()->setText(QStringLiteral("ls\nrm"));
    // Without bracketed paste, the newline in the clipboard goes out as a carriage return:
    // "ls\nrm" becomes "ls\rrm".
    hosted.view->pasteFromClipboard();
    EXPECT_EQ(hosted.sent, "ls\rrm");
    // The program turns on mode 2004. From then on, the same paste is wrapped in ESC[200~ and
    // ESC[201~.
    hosted.feed("\x1b[?2004h");
    hosted.sent.clear();
    hosted.view->pasteFromClipboard();
    EXPECT_EQ(hosted.sent, "\x1b[200~ls\rrm\x1b[201~");
}

// vim's FocusGained and tmux's focus events: reported only to a program that asks.
TEST(TerminalViewKeys, FocusIsReportedWhenTheProgramAsks) {
    // Each case feeds its modes first, then sends one focus-in and one focus-out event. reports is
    // what both events send together, in that order.
    const struct {
        QByteArray modes;
        QByteArray reports; // for gaining, then losing the focus
    } cases[] = {
        {"", ""},
        {"\x1b[?1004h", "\x1b[I\x1b[O"},
        {"\x1b[?1006;1004h", "\x1b[I\x1b[O"},
        {"\x1b[?1004h\x1b[?1004l", ""},
    };
    for (const auto& c : cases) {
        HostedScreen hosted;
        hosted.feed(c.modes);
        // Clearing sent after the modes are fed leaves only what the two focus events produce.
        hosted.sent.clear();
        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(hosted.view, &in);
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(hosted.view, &out);
        // mid(1) drops the leading ESC, so the failure message shows the mode sequence readably.
        EXPECT_EQ(hosted.sent, c.reports) << c.modes.mid(1).toStdString();
    }
}

// Shift with the paging keys moves the view through the scroll-back. A lone modifier leaves the
// view where it is, while a key meant for the program returns it to offset 0.
TEST(TerminalViewKeys, ShiftPagesThroughTheScrollbackAndAKeyForTheProgramReturns) {
    HostedScreen hosted;
    QByteArray lines;
    for (int number = 1; number <= 200; ++number)
        lines += "line " + QByteArray::number(number) + "\r\n";
    hosted.feed(lines);
    TerminalView& view = *hosted.view;
    // One page is one row fewer than the screen. With 24 rows, for example, PageUp moves 23 lines.
    const int page = hosted.screen->rows() - 1;
    const int scrollback = hosted.screen->scrollbackCount();
    // More than three pages of scroll-back means two PageUps (2 × page) stay below the cap. The
    // later Home and PageUp steps then show the clamp at scrollbackCount.
    ASSERT_GT(scrollback, 3 * page);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int offset; // lines above the live screen afterwards
    } steps[] = {
        {Qt::Key_PageUp, Qt::ShiftModifier, page},
        {Qt::Key_PageUp, Qt::ShiftModifier, 2 * page},
        {Qt::Key_PageDown, Qt::ShiftModifier, page},
        {Qt::Key_Home, Qt::ShiftModifier, scrollback},
        {Qt::Key_PageUp, Qt::ShiftModifier, scrollback},
        {Qt::Key_End, Qt::ShiftModifier, 0},
        {Qt::Key_PageDown, Qt::ShiftModifier, 0},
        {Qt::Key_PageUp, Qt::ShiftModifier | Qt::KeypadModifier, page},
        // A lone modifier stays; a key for the program goes back to the live screen.
        {Qt::Key_Shift, Qt::ShiftModifier, page},
        {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_Home, Qt::ShiftModifier, scrollback},
        {Qt::Key_C, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key, step.modifiers);
        EXPECT_EQ(view.scrollOffset(), step.offset)
            << QKeySequence(QKeyCombination(step.modifiers, step.key)).toString().toStdString();
    }
    // Of all the steps, only Left (ESC[D) and Ctrl+C (0x03) went to the program. The paging keys
    // and the lone Shift sent nothing.
    EXPECT_EQ(hosted.sent, "\x1b[D\x03") << "only the keys for the program were sent";

    // On the alternate screen there is no scroll-back: the program gets the keys.
    hosted.feed("\x1b[?1049h");
    // Only bytes sent after the alternate screen is entered are compared.
    hosted.sent.clear();
    QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view.scrollOffset(), 0);
    // With no scroll-back to move through, Shift+PageUp is sent as ESC[5;2~, carrying the same
    // Shift parameter 2 as Shift+F5's 15;2~.
    EXPECT_EQ(hosted.sent, "\x1b[5;2~");
}

TEST(TerminalViewSelection, WheelReachesTheScrollbackAndADragCopiesWhatItCovers) {
    HostedScreen hosted;
    QByteArray lines;
    for (int number = 1; number <= 100; ++number)
        lines += "line " + QByteArray::number(number) + "\r\n";
    hosted.feed(lines);
    TerminalView& view = *hosted.view;
    const int rows = hosted.screen->rows();
    ASSERT_GT(hosted.screen->scrollbackCount(), 50);

    // Three wheel steps up: nine lines back.
    const QPointF middle(50, 50);
    // An angle delta of 360 is three standard wheel steps of 120. The expected offset of 9 means
    // three lines per step.
    QWheelEvent wheel(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, 360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.scrollOffset(), 9);

    // The top row now shows the line nine above the live top row.
    const int firstLive = 101 - rows + 1; // the last row is the empty one after "line 100"
    const QSizeF cell = view.cellSize();
    // Targets the centre of a cell, so the conversion from pixels to cells cannot round onto a
    // neighbouring column or row.
    auto at = [&](int column, int row) {
        return QPoint(static_cast<int>((column + 0.5) * cell.width()),
                      static_cast<int>((row + 0.5) * cell.height()));
    };
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, at(0, 0));
    QTest::mouseMove(&view, at(3, 1));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, at(3, 1));
    const QString expected = QStringLiteral("line %1\nline").arg(firstLive - 9);
    EXPECT_EQ(view.selectedText(), expected);

    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // Copying with Ctrl+Shift+C must not also type anything into the program.
    EXPECT_TRUE(hosted.sent.isEmpty());

    // New output keeps the lines in view; typing goes back to the live screen.
    hosted.feed("more\r\n");
    // One more line of output raises the offset from 9 to 10. The same text stays in view instead
    // of sliding up by one.
    EXPECT_EQ(view.scrollOffset(), 10);
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(view.scrollOffset(), 0);
}

// Row 0 holds a plain https address. Row 1 holds an OSC 8 hyperlink with a javascript: target,
// followed by the same kind of address as plain text. Of the four clicks, only the one on the
// https address may open anything.
TEST(TerminalViewLinks, OnlyWebAndFileLinksOpenOnAClick) {
    HostedScreen hosted;
    std::vector<QUrl> opened;
    TerminalView::setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    hosted.feed("see https://example.com/docs now\r\n"
                "\x1b]8;;javascript:alert(1)\x1b\\click\x1b]8;;\x1b\\ javascript:alert(2)\r\n");
    TerminalView& view = *hosted.view;
    const QSizeF cell = view.cellSize();
    auto clickCell = [&](int column, int row) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(static_cast<int>((column + 0.5) * cell.width()),
                                 static_cast<int>((row + 0.5) * cell.height())));
    };
    // Hovering a link points at it.
    QTest::mouseMove(&view, QPoint(static_cast<int>(10.5 * cell.width()),
                                   static_cast<int>(0.5 * cell.height())));
    // Column 10 lies inside the address, which starts at column 4 after "see ". Column 1 lies in
    // "see", which is plain text and gets the I-beam.
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(
        &view, QPoint(static_cast<int>(1.5 * cell.width()), static_cast<int>(0.5 * cell.height())));
    EXPECT_EQ(view.cursor().shape(), Qt::IBeamCursor);

    clickCell(10, 0);
    clickCell(2, 1);
    clickCell(12, 1);
    clickCell(1, 0);
    // The opener is static and the lambda holds a reference to this test's vector. Resetting it
    // keeps later clicks from reaching that vector after it is gone.
    TerminalView::setLinkOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com/docs")));
}

// Notes how far apart the view's paints come.
class PaintGaps final : public QObject {
public:
    // Counts paints that came sooner after the previous paint than the view's repaint interval.
    int closerThanPacing = 0;

protected:
    // Returning false lets every event, paints included, reach the view. The filter only observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        // The timer is invalid until the first paint restarts it, so the first paint starts the
        // clock and is never counted. The interval is converted to nanoseconds in 64-bit
        // arithmetic.
        if (sincePaint_.isValid() &&
            sincePaint_.nsecsElapsed() < TerminalView::kRepaintIntervalMilliseconds * 1'000'000LL)
            ++closerThanPacing;
        sincePaint_.restart();
        return false;
    }

private:
    QElapsedTimer sincePaint_;
};

TEST(TerminalViewPacing, OutputRepaintsAtMostEvery33Milliseconds) {
    HostedScreen hosted;
    TerminalView& view = *hosted.view;
    // Waits for the first paint, so counting starts from a view that has already painted once.
    ASSERT_TRUE(waitUntil([&] { return view.paintCount() > 0; }));
    PaintGaps gaps;
    view.installEventFilter(&gaps);
    const int before = view.paintCount();
    QElapsedTimer clock;
    clock.start();
    // Output keeps coming until the view has painted often enough for the gaps to count.
    constexpr int kPaints = 8;
    // Output continues until eight new paints have happened, or 60 s have passed. chunk % 8 cycles
    // the foreground through SGR 30 to 37, so each chunk changes what is painted.
    for (int chunk = 0; view.paintCount() - before < kPaints && clock.elapsed() < 60'000; ++chunk) {
        hosted.screen->feed("\x1b[3" + QByteArray::number(chunk % 8) + "mchunk " +
                            QByteArray::number(chunk) + "\r\n");
        // The window gains and loses the focus meanwhile.
        if (chunk % 50 == 25) {
            // Among chunks where chunk % 50 == 25, those at 25, 125, … gain the focus and those at
            // 75, 175, … lose it. This checks that focus changes do not force a paint outside the
            // pacing.
            QFocusEvent focus(chunk % 100 == 25 ? QEvent::FocusIn : QEvent::FocusOut);
            QApplication::sendEvent(&view, &focus);
        }
        // Processing events lets the view's timers fire and its paints happen inside the loop.
        QApplication::processEvents();
    }
    view.removeEventFilter(&gaps);
    const qint64 elapsed = clock.elapsed();
    const int paints = view.paintCount() - before;
    ASSERT_GE(paints, kPaints) << "in " << elapsed << " ms";
    // Not one pair of paints may be closer than the interval, even while focus changes arrive.
    EXPECT_EQ(gaps.closerThanPacing, 0) << paints << " paints in " << elapsed << " ms";
}

TEST(TerminalViewHostileOutput, FloodsHugeLinesAndEdgeCharactersPaintWithoutHarm) {
    // Mixes floods and malformed input in one feed. The test passes if painting still produces an
    // image and the screen still holds text.
    HostedScreen hosted({400, 200});
    QByteArray hostile;
    // Twenty thousand CSI introducers, each left unfinished by the next.
    for (int i = 0; i < 20000; ++i)
        hostile += "\x1b[";
    // The line that follows is 1 << 20 = 1,048,576 bytes of 'x' with no break.
    hostile += QByteArray(1 << 20, 'x') + "\r\n";
    for (int i = 0; i < 2000; ++i)
        hostile += "\x1b]0;title " + QByteArray::number(i) + "\x07";
    // Wide and combining characters at the right edge, a long OSC 8 address.
    hostile += "\x1b[1;52H\xe4\xb8\xad\xe6\x96\x87"
               "e\xcc\x81\xcc\x82\r\n";
    // An OSC 8 link whose address is 100,000 characters long, closed properly around the text
    // "link".
    hostile += "\x1b]8;;https://" + QByteArray(100000, 'a') + "\x1b\\link\x1b]8;;\x1b\\\r\n";
    hostile += QByteArray("\xff\xfe\xc2\x9b\x1b[999;999H\x1b[?1049h\x1b[?1049l", 22);
    hosted.feed(hostile);
    const QImage image = hosted.view->grab().toImage();
    // A null image or an empty screen would mean the view or the screen failed under this input.
    EXPECT_FALSE(image.isNull());
    EXPECT_FALSE(hosted.screen->text().isEmpty());
}

} // namespace
