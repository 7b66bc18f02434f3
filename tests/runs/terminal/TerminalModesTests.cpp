// What a program's mode changes, saved cursors and colour questions do, as in xterm, with
// the shortcut for plain text and without: every parameter of a mode change counts, a
// restored cursor brings back its character sets, mode 47 is the alternate screen, and the
// view's colours are told in xterm's form.
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace ploverkit;
using namespace Qt::StringLiterals;

namespace {

struct Terminal {
    explicit Terminal(bool shortcut) {
        TerminalScreenContainer::resetLastSize();
        screen.setPlainTextShortcutEnabled(shortcut);
        screen.onInput = [this](const QByteArray& bytes) { input += bytes; };
    }
    void feed(const std::vector<std::string>& chunks) {
        for (const std::string& chunk : chunks)
            screen.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
    }
    // What a left click on the cell at row 2, column 3 (1-based) sends; the view sends
    // nothing while the program doesn't track the mouse.
    QByteArray click() {
        if (screen.mouseTracking() == TerminalScreen::MouseTracking::Off)
            return {};
        input.clear();
        screen.sendMouseMove(1, 2);
        screen.sendMouseButton(1, true);
        return std::exchange(input, {});
    }
    QByteArray up() {
        input.clear();
        screen.sendKey(VTERM_KEY_UP);
        return std::exchange(input, {});
    }

    TerminalScreen screen;
    QByteArray input;
};

std::string joined(const std::vector<std::string>& chunks) {
    std::string out;
    for (const std::string& chunk : chunks)
        out += chunk + (&chunk != &chunks.back() ? " | " : "");
    return out;
}

constexpr const char* kSgrClick = "\x1b[<0;3;2M";
constexpr const char* kClassicClick = "\x1b[M #\"";

} // namespace

// ncurses turns the mouse on with one sequence; every parameter acts, in order.
TEST(TerminalModes, EveryParameterOfAModeChangeActsInOrder) {
    using Tracking = TerminalScreen::MouseTracking;
    struct Case {
        std::vector<std::string> chunks;
        Tracking tracking;
        const char* click;
        const char* up;
    };
    const Case cases[] = {
        {{"\x1b[?1006;1000h"}, Tracking::Clicks, kSgrClick, "\x1b[A"},
        {{"\x1b[?1000;1006h"}, Tracking::Clicks, kSgrClick, "\x1b[A"},
        {{"\x1b[?25;1h"}, Tracking::Off, "", "\x1bOA"},
        {{"\x1b[?1;1002;1006h"}, Tracking::Drags, kSgrClick, "\x1bOA"},
        {{"\x1b[?;1000h"}, Tracking::Clicks, kClassicClick, "\x1b[A"},
        // Cut between chunks, anywhere.
        {{"\x1b[?1006;", "1000h"}, Tracking::Clicks, kSgrClick, "\x1b[A"},
        {{"\x1b[?1000;10", "06", "h"}, Tracking::Clicks, kSgrClick, "\x1b[A"},
        {{"\x1b[", "?1;1000h"}, Tracking::Clicks, kClassicClick, "\x1bOA"},
        // Reset the same way; the last of two encodings wins.
        {{"\x1b[?1;1006;1000h", "\x1b[?1000;1006;1l"}, Tracking::Off, "", "\x1b[A"},
        {{"\x1b[?1006;1000h\x1b[?1006l"}, Tracking::Clicks, kClassicClick, "\x1b[A"},
        {{"\x1b[?1000h\x1b[?1005;1006h"}, Tracking::Clicks, kSgrClick, "\x1b[A"},
        {{"\x1b[?1000h\x1b[?1006;1005h"}, Tracking::Clicks, kClassicClick, "\x1b[A"},
    };
    for (const bool shortcut : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(joined(c.chunks) + (shortcut ? "" : " without the shortcut"));
            Terminal terminal(shortcut);
            terminal.feed(c.chunks);
            EXPECT_EQ(terminal.screen.mouseTracking(), c.tracking);
            EXPECT_EQ(terminal.click(), QByteArray(c.click));
            EXPECT_EQ(terminal.up(), QByteArray(c.up));
        }
    }

    // ANSI modes too: insert (4) and new line (20) in either order.
    for (const char* modes : {"\x1b[4;20h", "\x1b[20;4h"}) {
        Terminal terminal(true);
        terminal.feed({"ab", modes, "\x1b[1;1HX\ny"});
        EXPECT_EQ(terminal.screen.text(), u"Xab\ny"_s) << modes + 1;
    }
}

TEST(TerminalModes, SavedCursorsAlternateScreenAndPlainModes) {
    struct Case {
        std::vector<std::string> chunks;
        const char* text;
        bool alternate = false;
    };
    const Case cases[] = {
        // A restored cursor brings back the character sets saved with it: line drawing
        // here, where q prints as ─ (vttest's boxes).
        {{"\x1b(0\x1b"
          "7\x1b(Bab\x1b"
          "8q"},
         "─b"},
        {{"\x1b)0\x0e\x1b"
          "7\x0f"
          "ab\x1b"
          "8q"},
         "─b"},
        {{"\x1b(0\x1b[s\x1b(Bab\x1b[uq"}, "─b"},
        {{"\x1b(0\x1b[?1048h\x1b(Bab\x1b[?1048lq"}, "─b"},
        {{"\x1b(B\x1b"
          "7\x1b(0qq",
          "\x1b"
          "8q"},
         "q─"},
        // CSI s and CSI u save and restore the cursor as ESC 7 and ESC 8 do.
        {{"\x1b[3;5H\x1b[s\x1b[1;1Hab\x1b[uX"}, "ab\n\n    X"},
        // Mode 47 is the alternate screen, as 1047 is: the normal one stays as it was.
        {{"normal\x1b[?47h\x1b[2Jalternate"}, "normal", true},
        {{"normal\x1b[?47h\x1b[2Jalternate\x1b[?47l"}, "normal"},
        {{"normal\x1b[?1;47h\x1b[2J"}, "normal", true},
    };
    for (const bool shortcut : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(joined(c.chunks) + (shortcut ? "" : " without the shortcut"));
            Terminal terminal(shortcut);
            terminal.feed(c.chunks);
            EXPECT_EQ(terminal.screen.text(), QString::fromUtf8(c.text));
            EXPECT_EQ(terminal.screen.isAlternateScreenActive(), c.alternate);
        }
    }
}

// vim asks for the background to choose its colours; tools ask for palette entries.
TEST(TerminalModes, ColourQuestionsAreAnsweredWithTheViewsColours) {
    const std::string background = "\x1b]11;rgb:0808/0808/0a0a";
    const std::string foreground = "\x1b]10;rgb:dbdb/dbdb/dbdb";
    struct Case {
        std::vector<std::string> chunks;
        std::string answer;
    };
    const Case cases[] = {
        {{"\x1b]11;?\x07"}, background + "\x07"},
        {{"\x1b]11;?\x1b\\"}, background + "\x1b\\"},
        {{"\x1b]10;?\x07"}, foreground + "\x07"},
        {{"\x1b]10;?;?\x1b\\"}, foreground + "\x1b\\" + background + "\x1b\\"},
        {{"\x1b]4;1;?\x07"}, "\x1b]4;1;rgb:ffff/5f5f/5757\x07"},
        {{"\x1b]4;0;?;196;?;255;?\x1b\\"},
         "\x1b]4;0;rgb:1e1e/1f1f/2424\x1b\\\x1b]4;196;rgb:ffff/0000/0000\x1b\\"
         "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\"},
        // Cut between chunks, the end mark too.
        {{"\x1b]1", "1;", "?\x07"}, background + "\x07"},
        {{"\x1b]11;?\x1b", "\\"}, background + "\x1b\\"},
        // In order with the other answers.
        {{"\x1b[5n\x1b]11;?\x07\x1b[6n"}, "\x1b[0n" + background + "\x07\x1b[1;1R"},
        // Reverse video swaps them, as the view paints them.
        {{"\x1b[?5h\x1b]11;?\x07"}, "\x1b]11;rgb:dbdb/dbdb/dbdb\x07"},
        // Nothing else is answered: colours to set, entries past the palette, strings cut
        // off by another sequence, other strings.
        {{"\x1b]11;#ffffff\x07\x1b]4;256;?\x07\x1b]4;x;?\x07"}, ""},
        {{"\x1b]11;?\x1b[31m\x1b]12;?\x07\x1bP11;?\x07"}, ""},
    };
    for (const bool shortcut : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(joined(c.chunks) + (shortcut ? "" : " without the shortcut"));
            Terminal terminal(shortcut);
            terminal.feed(c.chunks);
            EXPECT_EQ(terminal.input.toStdString(), c.answer);
            EXPECT_EQ(terminal.screen.text(), QString());
        }
    }
}
