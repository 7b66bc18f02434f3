// The screen's shortcut for plain text must leave every cell, style, wrap mark, cursor and
// scroll-back line exactly as libvterm's own reading does. These tests feed the same output
// to a screen with the shortcut and one without, in the same chunks, and compare all of it.

#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <array>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace ploverkit;

namespace {

// A line's cells as raw bytes (width, characters, style) and, for messages, as text.
void describeLine(std::string& out, const TerminalLine& line) {
    out += line.wrapped ? '~' : '|';
    for (const TerminalCell& cell : line.cells) {
        out += char(cell.width);
        const std::u32string_view text = line.cellText(cell);
        out += char(text.size());
        out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t));
        out.append(reinterpret_cast<const char*>(&cell.style), sizeof(TerminalStyle));
    }
}

std::string readable(const TerminalLine& line) {
    std::string out = line.wrapped ? "~" : "|";
    for (const TerminalCell& cell : line.cells) {
        const std::u32string_view text = line.cellText(cell);
        out += cell.width == 0 ? '_' : text.empty() ? ' ' : text[0] < 0x80 ? char(text[0]) : '?';
    }
    return out;
}

// Everything the painter and the reader can see, the newest scroll-back lines included:
// one entry per line, then the cursor, then (when the whole scroll-back is included) the
// text.
std::vector<std::string> describe(const TerminalScreen& screen, int scrollbackLines,
                                  std::vector<std::string>* readableLines = nullptr) {
    std::vector<std::string> out;
    auto add = [&](const TerminalLine& line) {
        out.emplace_back();
        describeLine(out.back(), line);
        if (readableLines)
            readableLines->push_back(readable(line));
    };
    const int count = screen.scrollbackCount();
    out.push_back("scroll-back " + std::to_string(count));
    if (readableLines)
        readableLines->push_back(out.back());
    for (int i = std::max(0, count - scrollbackLines); i < count; ++i)
        add(screen.scrollbackLine(i));
    for (int r = 0; r < screen.rows(); ++r)
        add(screen.visibleLine(r));
    const TerminalCursor cursor = screen.cursor();
    out.push_back("cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) +
                  (cursor.visible ? " visible" : " hidden") +
                  (screen.isAlternateScreenActive() ? " alternate" : ""));
    if (readableLines)
        readableLines->push_back(out.back());
    if (scrollbackLines >= count) {
        out.push_back(screen.text().toStdString());
        if (readableLines)
            readableLines->push_back(out.back());
    }
    return out;
}

class ScreenPair {
public:
    ScreenPair(int columns, int rows) {
        shortcut_.resize(columns, rows);
        plain_.resize(columns, rows);
        plain_.setPlainTextShortcutEnabled(false);
        shortcut_.onInput = [this](const QByteArray& bytes) { shortcutInput_ += bytes; };
        plain_.onInput = [this](const QByteArray& bytes) { plainInput_ += bytes; };
    }

    void feed(std::string_view chunk) {
        const QByteArrayView bytes(chunk.data(), qsizetype(chunk.size()));
        shortcut_.feed(bytes);
        plain_.feed(bytes);
    }

    // Compares the two screens; the newest `scrollbackLines` of the scroll-back.
    ::testing::AssertionResult same(int scrollbackLines = 4) const {
        const std::vector<std::string> a = describe(shortcut_, scrollbackLines);
        const std::vector<std::string> b = describe(plain_, scrollbackLines);
        if (a != b) {
            std::vector<std::string> readableA;
            std::vector<std::string> readableB;
            describe(shortcut_, scrollbackLines, &readableA);
            describe(plain_, scrollbackLines, &readableB);
            std::size_t i = 0;
            while (i < std::min(a.size(), b.size()) && a[i] == b[i])
                ++i;
            auto at = [](const std::vector<std::string>& lines, std::size_t index) {
                return index < lines.size() ? lines[index] : std::string("(none)");
            };
            return ::testing::AssertionFailure()
                   << "entry " << i << " differs\nwith shortcut: " << at(readableA, i)
                   << "\nwithout:       " << at(readableB, i);
        }
        if (shortcutInput_ != plainInput_)
            return ::testing::AssertionFailure() << "the answers to the program differ";
        return ::testing::AssertionSuccess();
    }

    TerminalScreen& shortcut() { return shortcut_; }

private:
    TerminalScreen shortcut_;
    TerminalScreen plain_;
    QByteArray shortcutInput_;
    QByteArray plainInput_;
};

std::string printable(std::mt19937& random, int length) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #_`{|}~[]();:.,-+*/b";
    std::uniform_int_distribution<int> pick(0, int(sizeof kAlphabet) - 2);
    std::string out;
    for (int i = 0; i < length; ++i)
        out += kAlphabet[pick(random)];
    return out;
}

// Output of every kind that touches what the shortcut depends on: character sets and
// shifts, insert mode, margins and origin mode, double-width lines, protected cells, wide
// and combining characters, broken UTF-8, sequences cut by controls, strings and resets.
std::string randomOutput(std::mt19937& random, int pieces) {
    static const std::vector<std::string> kSequences = {
        "\r\n",
        "\r\n",
        "\r\n",
        "\n",
        "\r",
        "\b",
        "\t",
        "\x07",
        "\x7f",
        std::string(1, '\0'),
        "\x1b[31m",
        "\x1b[1;4m",
        "\x1b[0m",
        "\x1b[38;5;200m",
        "\x1b[48;2;1;2;3m",
        "\x1b[7m",
        "\x1b[H",
        "\x1b[5;10H",
        "\x1b[3C",
        "\x1b[2D",
        "\x1b[A",
        "\x1b[B",
        "\x1b[10G",
        "\x1b[K",
        "\x1b[2K",
        "\x1b[1K",
        "\x1b[J",
        "\x1b[2J",
        "\x1b[3@",
        "\x1b[2P",
        "\x1b[2X",
        "\x1b[L",
        "\x1b[M",
        "\x1b[S",
        "\x1b[T",
        "\x1b"
        "D",
        "\x1b"
        "M",
        "\x1b"
        "E",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[20h",
        "\x1b[20l",
        "\x1b(0",
        "\x1b(B",
        "\x1b)0",
        "\x1b(A",
        "\x1b*0",
        "\x1b+B",
        "\x0e",
        "\x0f",
        "\x1bn",
        "\x1bo",
        "\x1bN",
        "\x1bO",
        "\x1b(\n0",
        "\x1b((0",
        "\x1b[?69h",
        "\x1b[?69l",
        "\x1b[5;40s",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b[3;10r",
        "\x1b[r",
        "\x1b[?69;6h",
        "\x1b[?1;25;47l",
        "\x1b[?7;1048h",
        "\x1b[?1048l",
        "\x1b[4;20h",
        "\x1b[20;;4l",
        "\x1b]11;?\x07",
        "\x1b]4;1;?;2;?\x1b\\",
        "\x1b[?2147483717h",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b#6",
        "\x1b#5",
        "\x1b#3",
        "\x1b#4",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[?47h",
        "\x1b[?47l",
        "\x1b[?25l",
        "\x1b[?25h",
        "\x1b[1\"q",
        "\x1b[0\"q",
        "\x1b[?K",
        "\x1b[?J",
        "\x1b[3b",
        "\x1b[b",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[s",
        "\x1b[u",
        "\x1b[!p",
        "\x1b]0;title\x07",
        "\x1b]8;;http://example.com/\x1b\\",
        "\x1bP+q5443\x1b\\",
        "\x1b]2;unterminated",
        "\x1b[",
        "\x1b",
        "\x1b[3",
        "\x1b[3\x18",
        "\x1b[3\n;4H",
        "\x1b[5n",
        "\x1b[6n",
        "\x1b[c",
        "\x1b[?6$p",
        "\xc3\xa9",
        "\xe4\xb8\xad",
        "\xf0\x9f\x99\x82",
        "e\xcc\x81",
        "\xcc\x81",
        "\xc3",
        "\xe4\xb8",
        "\x80",
        "\xff",
        "\xe2\x80\x8b",
        "\xef\xb8\x8f",
        "\x1b#8",
        "\x1b[200b",
        "\x1b[?3b",
    };
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<std::size_t> sequence(0, kSequences.size() - 1);
    std::uniform_int_distribution<int> shortRun(1, 20);
    std::uniform_int_distribution<int> longRun(10, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        const int k = kind(random);
        if (k < 30)
            out += printable(random, longRun(random));
        else if (k < 45)
            out += printable(random, shortRun(random));
        else if (k < 97)
            out += kSequences[sequence(random)];
        else if (k < 99)
            out += char(byte(random));
        else
            out += "\x1b"
                   "c";
    }
    return out;
}

void feedInRandomChunks(ScreenPair& pair, const std::string& output, std::mt19937& random,
                        int maximumChunk) {
    std::uniform_int_distribution<int> size(1, maximumChunk);
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t length = std::min(output.size() - at, std::size_t(size(random)));
        pair.feed(std::string_view(output).substr(at, length));
        at += length;
        ASSERT_TRUE(pair.same()) << "after byte " << at;
    }
    ASSERT_TRUE(pair.same(20'000));
}

// A colour or attribute sequence of any form: the common ones the screen reads itself, and
// the colon forms, fonts, codes libvterm ignores and colours with parameters missing or
// out of range that it leaves to libvterm. (A bare 38 or 48 at the very end is left out:
// libvterm then reads parameters of an earlier sequence.)
std::string randomSgr(std::mt19937& random) {
    static const std::vector<std::string> kParameters = {
        "",
        "0",
        "1",
        "3",
        "4",
        "5",
        "7",
        "9",
        "21",
        "22",
        "23",
        "24",
        "25",
        "27",
        "29",
        "30",
        "31",
        "36",
        "37",
        "39",
        "40",
        "42",
        "47",
        "49",
        "90",
        "95",
        "97",
        "100",
        "103",
        "107",
        "38;5;0",
        "38;5;7",
        "38;5;12",
        "38;5;16",
        "38;5;208",
        "38;5;255",
        "48;5;3",
        "48;5;15",
        "48;5;231",
        "38;2;0;0;0",
        "38;2;255;128;1",
        "48;2;12;34;56",
        "48;2;255;255;255",
        "38;5;256",
        "38;2;300;1;1",
        "38;5;",
        "38;2;;;",
        "38;5",
        "38;2;1;2",
        "38;7",
        "48;9;1",
        "38:5:200",
        "48:2::10:20:30",
        "38:2:1:2:3",
        "4:3",
        "4:0",
        "4:2",
        "1:2",
        "2",
        "6",
        "8",
        "28",
        "10",
        "13",
        "19",
        "53",
        "0031",
        "99999",
        "01;004",
    };
    std::uniform_int_distribution<std::size_t> parameter(0, kParameters.size() - 1);
    std::uniform_int_distribution<int> count(1, 4);
    std::string out = "\x1b[";
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += ';';
        out += kParameters[parameter(random)];
    }
    return out + 'm';
}

// Coloured output with everything that reads or keeps the pen between the colours: saved
// and restored cursors, the alternate screen, erases and scrolls that fill with the
// background, resets, status requests, and wide and combining characters.
std::string randomColouredOutput(std::mt19937& random, int pieces) {
    static const std::vector<std::string> kSequences = {
        "\r\n",
        "\r\n",
        "\n",
        "\r",
        "\t",
        "\b",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[s",
        "\x1b[u",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[?1048h",
        "\x1b[?1048l",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[2J",
        "\x1b[J",
        "\x1b[2X",
        "\x1b[3@",
        "\x1b[2P",
        "\x1b[S",
        "\x1b[T",
        "\x1b[L",
        "\x1b[M",
        "\x1b[2;5r",
        "\x1b[r",
        "\x1b[H",
        "\x1b[5;3H",
        "\x1b[2A",
        "\x1b"
        "c",
        "\x1b[!p",
        "\x1bP$qm\x1b\\",
        "\x1bP$qr\x1b\\",
        "\x1b[1\"q",
        "\x1b[0\"q",
        "\x1b[?K",
        "\x1b(0",
        "\x1b(B",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[3b",
        "\x1b#8",
        "\x1b[",
        "\x1b[3\x18",
        "\xc3\xa9",
        "\xe4\xb8\xad",
        "\xf0\x9f\x99\x82",
        "e\xcc\x81",
        "\xcc\x81",
        "\xe2\x80\x8b",
    };
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<std::size_t> sequence(0, kSequences.size() - 1);
    std::uniform_int_distribution<int> word(1, 9);
    std::uniform_int_distribution<int> longRun(10, 120);
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        const int k = kind(random);
        if (k < 40)
            out += randomSgr(random);
        else if (k < 65)
            out += printable(random, word(random));
        else if (k < 75)
            out += printable(random, longRun(random));
        else
            out += kSequences[sequence(random)];
    }
    // What the pen holds in the end shows in the cells and in the answer.
    return out + "X\x1bP$qm\x1b\\";
}

} // namespace

TEST(TerminalPlainTextTest, RandomColouredOutputReadsTheSameWithAndWithoutTheShortcut) {
    TerminalScreenContainer::resetLastSize();
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{31, 6}, std::pair{200, 3}}) {
        for (unsigned seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(columns) +
                         " columns");
            std::mt19937 random(seed * 104729u + unsigned(columns));
            ScreenPair pair(columns, rows);
            // Some outputs byte by byte, so that every sequence is cut at every place.
            feedInRandomChunks(pair, randomColouredOutput(random, seed % 5 == 0 ? 120 : 500),
                               random, seed % 5 == 0 ? 1 : 96);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(TerminalPlainTextTest, PenKeptFromLibvtermIsTheSameWhereverItIsRead) {
    TerminalScreenContainer::resetLastSize();
    const std::string cases[] = {
        // A saved cursor keeps the pen, a restored one brings it back.
        "\x1b[31;1mred\x1b"
        "7\x1b[32;22mgreen\x1b"
        "8restored\r\n",
        "\x1b[38;2;1;2;3;48;5;200mX\x1b[s\x1b[0m\x1b[uY\r\n",
        "\x1b[95;104m\x1b[?1049h\x1b[34mX\x1b[?1049lY\r\n",
        // A status request reports it, fonts included.
        "\x1b[4;7;9;5;3;95;104mA\x1bP$qm\x1b\\",
        "\x1b[38;5;16;48;2;9;8;7mA\x1bP$qm\x1b\\",
        "\x1b[13mA\x1b[0mB\x1bP$qm\x1b\\",
        "\x1b[13mA\x1b[31mB\x1bP$qm\x1b\\",
        "\x1b[21mA\x1b[1mB\x1bP$qm\x1b\\",
        // Erases and scrolls fill with its background.
        "\x1b[44mA\x1b[2J\x1b[41m\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\x1b[2K\x1b[3L",
        // Resets clear it.
        "\x1b[35;1mA\x1b"
        "cB\x1bP$qm\x1b\\",
        "\x1b[35;7mA\x1b[!pB\x1bP$qm\x1b\\",
        // Forms libvterm reads its own way, after and before the common ones.
        "\x1b[31mA\x1b[38:5:196mB\x1b[4:3mC\x1b[24mD\x1bP$qm\x1b\\",
        "\x1b[31mA\x1b[2;53;8mB\x1b[38;5;300mC\x1b[38;2;1;2mD\x1b[1mE\x1bP$qm\x1b\\",
        // In origin mode and on double-width lines any CSI sequence may move the cursor.
        "\x1b[?69h\x1b[5;20s\x1b[?6h\x1b[1;40H" + std::string(12, 'o') + "\x1b[31mX\x1b[?6l\r\n",
        "\x1b[30Gabc\x1b#6\x1b[32mX\x1b[0m\r\n",
        // A combining mark after a colour joins the glyph before it.
        "e\x1b[31m\xcc\x81x\x1b[0m\r\n",
        // Coloured words between colours, as test runners print them.
        std::string(30, '.') +
            "\x1b[32m\xe2\x9c\x93\x1b[0m \x1b[1mtest suite 12\x1b[22m renders the "
            "\x1b[36mcomponent\x1b[39m with props \x1b[90m(4 ms)\x1b[0m\r\n",
    };
    for (const std::string& output : cases) {
        SCOPED_TRACE(output);
        for (const int chunk : {1, 2, 5, 4096}) {
            ScreenPair pair(40, 10);
            for (std::size_t at = 0; at < output.size(); at += std::size_t(chunk))
                pair.feed(std::string_view(output).substr(at, std::size_t(chunk)));
            EXPECT_TRUE(pair.same(100)) << "in chunks of " << chunk;
        }
    }
}

TEST(TerminalPlainTextTest, RandomOutputReadsTheSameWithAndWithoutTheShortcut) {
    TerminalScreenContainer::resetLastSize();
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{23, 5}, std::pair{200, 3}}) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at " + std::to_string(columns) +
                         " columns");
            std::mt19937 random(seed * 7919u + unsigned(columns));
            ScreenPair pair(columns, rows);
            feedInRandomChunks(pair, randomOutput(random, 600), random, 400);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(TerminalPlainTextTest, CasesAtTheEdgesOfTheShortcut) {
    TerminalScreenContainer::resetLastSize();
    const std::string line(70, 'x');
    const std::string cases[] = {
        // A combining mark after a run joins its last character.
        line + "e\xcc\x81"
               "\r\n",
        // A run in the line-drawing set, then back in ASCII.
        "\x1b(0" + line + "\x1b(B" + line + "\r\n",
        "\x0e" + line + "\x1b)0" + line + "\x0f" + line + "\r\n",
        // A single shift applies to the run's first character only.
        "\x1b*0\x1bN" + line + "\r\n",
        // ... and is read by another decoder than the rest, which may hold a half character.
        "a\xc3\n\x1bN" + line + "\r\n",
        // Insert mode pushes what was there to the right.
        line + "\r\x1b[4h" + line.substr(0, 30) + "\x1b[4l\r\n",
        // A half character before a run, alone and after a control.
        "\xc3" + line + "\r\n",
        "a\xc3\n" + line + "\r\n",
        // Margins with origin mode stop the cursor.
        "\x1b[?69h\x1b[10;30s\x1b[?6h" + line + "\r\n" + line + "\x1b[?6l\x1b[?69l\r\n",
        // In origin mode a restored cursor may stand outside the scroll region, where
        // libvterm keeps its text but moves it into the region on any cursor movement.
        "\x1b[?6h\x1b[3;8r\x1b"
        "8" +
            line + "\r\n",
        // Double-width lines hold half as many characters.
        "\x1b#6" + line + "\r\n" + line + "\r\n",
        // Protected cells survive a selective erase.
        "\x1b[1\"q" + line + "\x1b[0\"q\r\x1b[?K\r\n",
        // Overwriting wide characters mends their halves.
        std::string(40, ' ') + "\r" + "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\r" + line +
            "\r\n",
        // Lines longer than the row wrap, also without a carriage return.
        std::string(500, 'y') + "\n" + std::string(333, 'z') + "\n",
        // A repeat of the run's last character, of a glyph of no width, of a line-drawing
        // glyph and of a wide one, and a repeat after the test pattern.
        line + "\x1b[5b\r\n",
        line + "\x1b[99999b" + line + "\r\n",
        line + "\xe2\x80\x8b\x1b#8\x1b[b" + line + "\x1b[H\x1b[3b\r\n",
        line + "\xcc\x81\x1b[3b\r\n" + line.substr(0, 20) + "\xef\xb8\x8f\x1b[2b\r\n",
        "\x1b(0" + line + "\x1b[20b\x1b(B\x1b[4b\r\n",
        line + "\xe4\xb8\xad\x1b[9b" + line + "\r\n",
    };
    for (const std::string& output : cases) {
        SCOPED_TRACE(output);
        for (const int chunk : {1, 7, 64, 4096}) {
            ScreenPair pair(80, 10);
            for (std::size_t at = 0; at < output.size(); at += std::size_t(chunk))
                pair.feed(std::string_view(output).substr(at, std::size_t(chunk)));
            EXPECT_TRUE(pair.same(100)) << "in chunks of " << chunk;
        }
    }
}

TEST(TerminalPlainTextTest, HugeChunksWithoutALineEnd) {
    // libvterm decodes text on the stack, four bytes per byte it is handed at once.
    TerminalScreenContainer::resetLastSize();
    const std::string text(8 << 20, 'q');
    std::string mixed;
    while (mixed.size() < (8u << 20))
        mixed += "\xe4\xb8\xad\xc3\xa9"
                 "abc";
    for (const bool shortcut : {true, false}) {
        TerminalScreen screen;
        screen.setPlainTextShortcutEnabled(shortcut);
        screen.feed(QByteArrayView(text.data(), qsizetype(text.size())));
        screen.feed(QByteArrayView(mixed.data(), qsizetype(mixed.size())));
        EXPECT_EQ(screen.scrollbackCount(), TerminalScreen::kScrollbackLines);
        EXPECT_TRUE(screen.visibleLine(0).wrapped);
    }
}

TEST(TerminalPlainTextTest, CharactersSplitAcrossChunksReadWhole) {
    // libvterm decodes the two parts of a character apart when its line began with ASCII.
    TerminalScreenContainer::resetLastSize();
    const std::string line = "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x99\x82 ok\r\n";
    const QString whole = QString::fromUtf8(line).trimmed();
    for (std::size_t cut = 1; cut < line.size(); ++cut) {
        TerminalScreen screen;
        screen.feed(QByteArrayView(line.data(), qsizetype(cut)));
        screen.feed(QByteArrayView(line.data() + cut, qsizetype(line.size() - cut)));
        EXPECT_EQ(screen.text(), whole) << "cut after byte " << cut;
    }
}
