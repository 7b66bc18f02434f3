#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

using namespace ploverkit;
using namespace Qt::StringLiterals;

namespace {

std::string numberedLines(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i)
        out += "line " + std::to_string(i) + "\r\n";
    return out;
}

QString lineText(const TerminalLine& line) {
    QString text;
    for (const TerminalCell& cell : line.cells) {
        if (cell.width == 0)
            continue;
        if (cell.charCount == 0)
            text += u' ';
        for (const char32_t c : line.cellText(cell))
            text += QString::fromUcs4(&c, 1);
    }
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

class TerminalScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        TerminalScreenContainer::resetLastSize();
        screen = std::make_unique<TerminalScreen>();
        screen->onInput = [this](const QByteArray& bytes) { input += bytes; };
    }
    void feed(std::string_view bytes) {
        screen->feed(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    std::unique_ptr<TerminalScreen> screen;
    QByteArray input;
};

} // namespace

TEST_F(TerminalScreenTest, TextFollowsCursorMovementAndErasure) {
    struct Case {
        const char* output;
        const char* text;
    };
    const Case cases[] = {
        {"abc\rX", "Xbc"},
        {"done\r\n\r\n\r\n", "done"},
        {"hello world\x1b[6D\x1b[K", "hello"},
        {"a\x1b[3;4Hb", "a\n\n   b"},
        {"hello\x1b[1;3H\x1b[1P", "helo"},
        {"hello\x1b[1;3H\x1b[2@", "he  llo"},
        {"a\tb", "a       b"},
        {"one\r\ntwo\x1b[H\x1b[2J", ""},
        {"one\r\ntwo\x1b[1;1H\x1b[2K", "\ntwo"},
        {"keep   \r\n  \r\n", "keep"},
        {"bad \xff\xfe bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
        // More parameters than libvterm holds.
        {"\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;mok", "ok"},
        // Repeating the last glyph; with none, or one of no width, nothing happens.
        {"ab\x1b[3bc", "abbbbc"},
        {"\x1b[1;5Hab\x1b[2b", "    abbb"},
        {"\x1b[5bx", "x"},
        {"\xe1\x85\xa0\x1b[3bx", "x"}, // the glyph of no width is then written over
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.output);
        EXPECT_EQ(screen->text(), QString::fromUtf8(c.text)) << c.output;
    }
}

TEST_F(TerminalScreenTest, EmptyChunkChangesNothing) {
    feed("abc");
    int changes = 0;
    QObject::connect(screen.get(), &TerminalScreen::changed, [&] { ++changes; });
    screen->feed(QByteArrayView());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(screen->text(), u"abc"_s);
    feed("d");
    EXPECT_EQ(changes, 1);
}

TEST_F(TerminalScreenTest, ChangedIsEmittedAfterTheChange) {
    QString seen;
    QObject::connect(screen.get(), &TerminalScreen::changed, [&] { seen = screen->text(); });
    feed("visible now");
    EXPECT_EQ(seen, u"visible now"_s);
}

TEST_F(TerminalScreenTest, AlternateScreenIsNeverRead) {
    feed("before\r\n");
    feed("\x1b[?1049h");
    EXPECT_TRUE(screen->isAlternateScreenActive());
    feed("inside the full-screen program");
    for (int i = 0; i < 100; ++i)
        feed("scrolling inside\r\n");
    EXPECT_EQ(screen->text(), u"before"_s);
    EXPECT_EQ(screen->scrollbackCount(), 0);
    EXPECT_EQ(lineText(screen->visibleLine(screen->cursor().row - 1)), u"scrolling inside"_s);

    feed("\x1b[?1049l");
    EXPECT_FALSE(screen->isAlternateScreenActive());
    EXPECT_EQ(lineText(screen->visibleLine(0)), u"before"_s);
    feed("after");
    EXPECT_EQ(screen->text(), u"before\nafter"_s);
}

TEST_F(TerminalScreenTest, WideAndCombiningCharacters) {
    struct Case {
        std::vector<const char*> chunks;
        const char* text;
    };
    const Case cases[] = {
        {{"中文x"}, "中文x"},
        {{"e\xCC\x81t\xC3\xA9"}, "e\xCC\x81t\xC3\xA9"},
        {{"e", "\xCC\x81", "\xCC\xA3!"}, "e\xCC\x81\xCC\xA3!"},
        {{"\xF0\x9F\x98\x80 ok"}, "\xF0\x9F\x98\x80 ok"},
        // Writing over either half of a wide character blanks the other half.
        {{"中文\x1b[1;2HX"}, " X文"},
        {{"中文\x1b[1;3HX"}, "中X"},
        {{"中文\x1b[1;1H\x1b[1P"}, " 文"},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const char* chunk : c.chunks)
            feed(chunk);
        EXPECT_EQ(screen->text(), QString::fromUtf8(c.text)) << c.text;
    }

    SetUp();
    feed("中e\xCC\x81");
    const TerminalLine line = screen->visibleLine(0);
    ASSERT_EQ(line.cells.size(), 94u);
    EXPECT_EQ(line.cells[0].width, 2);
    EXPECT_EQ(line.cellText(line.cells[0]), U"中");
    EXPECT_EQ(line.cells[1].width, 0);
    EXPECT_EQ(line.cellText(line.cells[2]), U"e\u0301");
    EXPECT_EQ(screen->cursor().column, 3);

    // The same survives the trip through the scroll-back.
    feed("\r\n" + numberedLines(0, 40));
    ASSERT_GT(screen->scrollbackCount(), 0);
    const TerminalLine stored = screen->scrollbackLine(0);
    EXPECT_EQ(stored.cells[0].width, 2);
    EXPECT_EQ(stored.cells[1].width, 0);
    EXPECT_EQ(stored.cellText(stored.cells[2]), U"e\u0301");
    EXPECT_TRUE(screen->text().startsWith(QString::fromUtf8("中e\xCC\x81\nline 0\n")));
}

TEST_F(TerminalScreenTest, ScrollbackKeepsLinesInOrderUpToTheCap) {
    feed(numberedLines(0, 100));
    EXPECT_EQ(screen->rows(), 28);
    EXPECT_EQ(screen->scrollbackCount(), 100 - 27);
    EXPECT_EQ(lineText(screen->scrollbackLine(0)), u"line 0"_s);
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected << QStringLiteral("line %1").arg(i);
    EXPECT_EQ(screen->text(), expected.join(u'\n'));

    feed(numberedLines(100, 10'100));
    EXPECT_EQ(screen->scrollbackCount(), TerminalScreen::kScrollbackLines);
    const int firstKept = 10'200 - 27 - TerminalScreen::kScrollbackLines;
    EXPECT_EQ(lineText(screen->scrollbackLine(0)), QStringLiteral("line %1").arg(firstKept));
    EXPECT_TRUE(screen->text().startsWith(QStringLiteral("line %1\n").arg(firstKept)));
    EXPECT_TRUE(screen->text().endsWith(u"\nline 10199"_s));
}

TEST_F(TerminalScreenTest, StyledLinesKeepTheirStylesInTheScrollback) {
    feed("plain \x1b[1;31mred\x1b[0m \x1b[48;2;1;2;3mbg  \x1b[0m\r\n");
    feed(numberedLines(0, 30));
    const TerminalLine line = screen->scrollbackLine(0);
    EXPECT_EQ(lineText(line), u"plain red bg"_s);
    EXPECT_EQ(line.cells[0].style, TerminalStyle{});
    EXPECT_TRUE(line.cells[6].style.bold());
    EXPECT_EQ(line.cells[6].style.foreground, TerminalColor::indexed(1));
    EXPECT_EQ(line.cells[9].style, TerminalStyle{});
    // Styled trailing blanks are kept, plain ones are not.
    ASSERT_EQ(line.cells.size(), 14u);
    EXPECT_EQ(line.cells[13].style.background, TerminalColor::rgb(1, 2, 3));
}

// Plain rows are stored sixteen cells at a time; whatever is not plain ASCII in the default
// style, wherever it sits in such a block or after the last, makes the row go the full way.
TEST_F(TerminalScreenTest, LongRowsKeepWhatIsNotPlainWhereverItSits) {
    const std::string sixteen = "0123456789abcdef";
    struct Case {
        std::string output;
        const char* text;
        int boldCell; // -1: no bold cell
    };
    const Case cases[] = {
        {sixteen + "gh\x1b[1mB\x1b[0mij", "0123456789abcdefghBij", 18},
        {sixteen + sixteen + "\x1b[1mB", "0123456789abcdef0123456789abcdefB", 32},
        {sixteen + "g\xC3\xA9h", "0123456789abcdefg\xC3\xA9h", -1},
        {sixteen + sixteen + "\xC4\x80", "0123456789abcdef0123456789abcdef\xC4\x80", -1},
        {sixteen + "\xE4\xB8\xADx", "0123456789abcdef\xE4\xB8\xADx", -1},
        {"a\x1b[20Cb" + sixteen, "a                    b0123456789abcdef", -1},
        {"\x1b[1mB\x1b[0m" + sixteen + sixteen, "B0123456789abcdef0123456789abcdef", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.output + "\r\n" + numberedLines(0, 30));
        ASSERT_GT(screen->scrollbackCount(), 0);
        const TerminalLine line = screen->scrollbackLine(0);
        EXPECT_EQ(lineText(line), QString::fromUtf8(c.text)) << c.text;
        for (std::size_t cell = 0; cell < line.cells.size(); ++cell)
            EXPECT_EQ(line.cells[cell].style.bold(), int(cell) == c.boldCell)
                << c.text << " cell " << cell;
    }
}

// Rows track how far they were written, so that a wide screen clears and stores only what
// was used; every way of writing, moving and erasing cells must keep that right.
TEST_F(TerminalScreenTest, RowsKeepExactlyTheirCellsAcrossEditsAndTheScrollback) {
    struct Case {
        std::string output;
        std::size_t storedCells;
        std::string text;
        int row = 0; // the row of interest
    };
    const std::string spaces193(193, ' ');
    const Case cases[] = {
        // Written wide, then erased back to ten cells.
        {std::string(150, 'x') + "\x1b[1;11H\x1b[K", 10, "xxxxxxxxxx"},
        // Erased with a colour: the coloured blanks reach the right margin.
        {"abc\x1b[41m\x1b[K\x1b[0m", 200, "abc"},
        {"ab\x1b[1;1H\x1b[44m\x1b[3X\x1b[0m", 3, ""},
        // Inserted blanks carry the text to the right, up to the margin.
        {"abc\x1b[1;1H\x1b[5@", 8, "     abc"},
        {"\x1b[1;190Habcdefghij\x1b[1;1H\x1b[4@", 200, spaces193 + "abcdefg"},
        {"\x1b[1;150Hend", 152, std::string(149, ' ') + "end"},
        // Erasing the right half of a wide character blanks its left half.
        {"ab\xE4\xB8\xAD\x1b[1;4H\x1b[K", 2, "ab"},
        // A selective erase keeps protected cells.
        {"\x1b[1\"qab\x1b[0\"qcd\x1b[1;1H\x1b[?2K", 2, "ab"},
        // Lines deleted inside a scroll region, and inside left and right margins.
        {"\x1b[3;1Hsecond\x1b[2;4r\x1b[2;1H\x1b[M\x1b[r", 6, "second", 1},
        {"\x1b[?69h\x1b[1;20s\x1b[2;1Habcdef\x1b[1;1H\x1b[M\x1b[?69l", 6, "abcdef"},
    };
    for (const Case& c : cases) {
        SetUp();
        screen->resize(200, 50);
        feed(c.output);
        const TerminalLine shown = screen->visibleLine(c.row);
        feed("\x1b[50;1H" + std::string(std::size_t(c.row + 1), '\n'));
        ASSERT_EQ(screen->scrollbackCount(), c.row + 1) << c.output;
        const TerminalLine stored = screen->scrollbackLine(c.row);
        EXPECT_EQ(stored.cells.size(), c.storedCells) << c.output;
        EXPECT_EQ(lineText(stored), QString::fromStdString(c.text)) << c.output;
        ASSERT_EQ(shown.cells.size(), 200u);
        for (std::size_t i = 0; i < shown.cells.size(); ++i) {
            const TerminalCell& cell = shown.cells[i];
            if (i < stored.cells.size()) {
                EXPECT_EQ(stored.cells[i].width, cell.width) << c.output << " cell " << i;
                // The scroll-back keeps a blank inside the line as a space.
                const std::u32string_view text = shown.cellText(cell);
                EXPECT_EQ(stored.cellText(stored.cells[i]),
                          text.empty() && cell.width == 1 ? U" " : text)
                    << c.output << " cell " << i;
                EXPECT_EQ(stored.cells[i].style, cell.style) << c.output << " cell " << i;
            } else {
                EXPECT_TRUE(cell.charCount == 0 && cell.width == 1 && cell.style == TerminalStyle{})
                    << c.output << " cell " << i;
            }
        }
    }

    // Cut by a narrower screen, the row stays blank when the screen widens again.
    SetUp();
    screen->resize(200, 50);
    feed("ab\x1b[1;150Hfar\r\n");
    screen->resize(120, 50);
    screen->resize(200, 50);
    EXPECT_EQ(lineText(screen->visibleLine(0)), u"ab"_s);
    feed("\x1b[50;1H\n");
    EXPECT_EQ(screen->scrollbackLine(0).cells.size(), 2u);
    EXPECT_EQ(screen->text(), u"ab"_s);
}

TEST_F(TerminalScreenTest, WrappedLinesReadAsOneLine) {
    const std::string longLine(200, 'a');
    feed(longLine + "\r\nnext\r\n");
    EXPECT_EQ(screen->text(), QString::fromStdString(longLine) + u"\nnext"_s);
    feed(numberedLines(0, 40)); // the long line is now in the scroll-back
    EXPECT_TRUE(screen->scrollbackLine(0).wrapped);
    EXPECT_TRUE(screen->text().startsWith(QString::fromStdString(longLine) + u"\nnext\n"_s));

    // A line that exactly fills the width and then ends is not joined with the next.
    SetUp();
    feed(std::string(96, 'b') + "\r\nc");
    EXPECT_EQ(screen->text(), QString(96, u'b') + u"\nc"_s);
}

TEST_F(TerminalScreenTest, ScrollRegionBelowTheTopKeepsNoHistory) {
    // A status line below a region that starts at the top: scrolled lines are history.
    feed("\x1b[28;1Hstatus\x1b[1;27r\x1b[H");
    feed(numberedLines(0, 60));
    EXPECT_EQ(screen->scrollbackCount(), 60 - 26);
    EXPECT_TRUE(screen->text().startsWith(u"line 0\nline 1\n"_s));
    EXPECT_TRUE(screen->text().endsWith(u"line 59\n\nstatus"_s));

    // A region lower down scrolls without history.
    SetUp();
    feed("top\x1b[5;10r\x1b[5;1H");
    feed(numberedLines(0, 30));
    EXPECT_EQ(screen->scrollbackCount(), 0);
    EXPECT_TRUE(screen->text().startsWith(u"top\n\n\n\nline 25\n"_s));
}

TEST_F(TerminalScreenTest, StartsAtTheContainersLastSize) {
    EXPECT_EQ(screen->viewSize(), QSizeF(720, 420));
    // The columns leave the right margin free: (720 - 12) / 7.5 cells.
    EXPECT_EQ(screen->columns(), 94);
    EXPECT_EQ(screen->rows(), 28);

    EXPECT_FALSE(TerminalScreenContainer::setLastSize(QSizeF(0, 300)));
    EXPECT_FALSE(TerminalScreenContainer::setLastSize(QSizeF(qQNaN(), 300)));
    EXPECT_TRUE(TerminalScreenContainer::setLastSize(QSizeF(750, 600)));
    TerminalScreen second;
    EXPECT_EQ(second.columns(), 98);
    EXPECT_EQ(second.rows(), 40);
    TerminalScreenContainer::resetLastSize();
}

TEST_F(TerminalScreenTest, ResizeReportsTheSizeAndKeepsTheCursorLine) {
    std::vector<std::pair<int, int>> sizes;
    screen->onResize = [&](int columns, int rows) { sizes.emplace_back(columns, rows); };
    feed(numberedLines(0, 40) + "prompt> ");

    screen->setViewSize(QSizeF(612, 150)); // 80 × 10, less the right margin
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.back(), std::make_pair(80, 10));
    EXPECT_EQ(screen->cursor().row, 9);
    EXPECT_EQ(lineText(screen->visibleLine(9)), u"prompt>"_s);
    EXPECT_TRUE(screen->text().endsWith(u"line 39\nprompt>"_s));
    const int history = screen->scrollbackCount();

    // Growing brings lines back from the scroll-back.
    screen->resize(80, 20);
    EXPECT_EQ(sizes.back(), std::make_pair(80, 20));
    EXPECT_EQ(screen->scrollbackCount(), history - 10);
    EXPECT_EQ(lineText(screen->visibleLine(19)), u"prompt>"_s);
    EXPECT_EQ(screen->cursor().row, 19);
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("line %1").arg(i);
    expected << u"prompt>"_s;
    EXPECT_EQ(screen->text(), expected.join(u'\n'));

    // The same size, an empty size or a new cell size of the same grid change nothing.
    screen->resize(80, 20);
    screen->setViewSize(QSizeF(0, 400));
    EXPECT_EQ(sizes.size(), 2u);
    screen->setCellSize(QSizeF(10, 20));
    EXPECT_EQ(sizes.back(), std::make_pair(60, 7));

    // Narrower: cut on the right, wide characters at the edge disappear whole.
    SetUp();
    feed("abcd中");
    screen->resize(5, 28);
    EXPECT_EQ(screen->text(), u"abcd"_s);
    feed("\x1b[1;5Hxyz");
    EXPECT_EQ(screen->text(), u"abcdxyz"_s); // x filled the line, y wrapped

    // Down to a single column and row, and back.
    screen->resize(1, 1);
    feed("wide 中 and e\xCC\x81 \x1b[5;5Hx");
    EXPECT_EQ(lineText(screen->visibleLine(0)), u"x"_s);
    screen->resize(96, 28);
    EXPECT_EQ(screen->rows(), 28);
}

TEST_F(TerminalScreenTest, ShrinkingBelowAScrollRegionDropsTheRegion) {
    // libvterm would otherwise scroll a region whose top is below the screen's bottom.
    feed("\x1b[20;25r\x1b[22;1Hin region");
    screen->resize(96, 10);
    EXPECT_EQ(lineText(screen->visibleLine(screen->cursor().row)), u"in region"_s);
    feed("\r\n" + numberedLines(0, 12) + "\x1b[M\x1b[L\x1b[S\x1b[T");
    EXPECT_TRUE(screen->text().contains(u"\nin region\nline 0\nline 1\n"_s))
        << screen->text().toStdString();
    EXPECT_EQ(screen->rows(), 10);
}

TEST_F(TerminalScreenTest, ShrinkingBetweenTwoPiecesOfASequenceKeepsItWhole) {
    // The output pane is dragged shorter while a run prints: a sequence cut between two
    // chunks still reads as one.
    struct Case {
        std::string before;
        std::string after;
        std::string row; // the text of the cursor's row
        int cursorRow;
        bool red; // the row's last character
    };
    const Case cases[] = {
        {"\x1b[3", "1mred", "red", 0, true},
        {"go \x1b[38;5", ";1mred", "go red", 0, true},
        // A control inside the sequence acts once, when it arrives.
        {"\x1b[3\n", "1mX", "X", 1, true},
        // Parameters past the sixteenth stay left out.
        {"\x1b[" + std::string(20, ';'), "31mplain", "plain", 0, false},
        {"\x1b]0;ti", "tle\x07ok", "ok", 0, false},
        {"\x1b]0;ti\x1b", "\\ok", "ok", 0, false},
        // A string too long to keep whole is still a string.
        {"\x1b]0;" + std::string(5000, 't'), "itle\x07ok", "ok", 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.before.substr(0, 24));
        feed(c.before);
        screen->resize(screen->columns(), screen->rows() - 5);
        feed(c.after);
        EXPECT_EQ(screen->text().toStdString(), std::string(c.cursorRow, '\n') + c.row);
        EXPECT_EQ(screen->cursor().row, c.cursorRow);
        const TerminalLine line = screen->visibleLine(c.cursorRow);
        EXPECT_EQ(lineText(line).toStdString(), c.row);
        EXPECT_EQ(line.cells[c.row.size() - 1].style.foreground,
                  c.red ? TerminalColor::indexed(1) : TerminalColor{});
    }
}

TEST_F(TerminalScreenTest, ACursorSavedBeforeShrinkingIsRestoredOnTheScreen) {
    // libvterm restores the saved position as it was, rows or columns past the new edge.
    const std::pair<const char*, const char*> ways[] = {
        {"\x1b"
         "7",
         "\x1b"
         "8"},
        {"\x1b[?1048h", "\x1b[?1048l"},
        {"\x1b[?1049h", "\x1b[?1049l"},
    };
    for (const auto& [save, restore] : ways) {
        SetUp();
        feed("\x1b[25;90H" + std::string(save));
        screen->resize(40, 10);
        feed(restore);
        SCOPED_TRACE(restore + 1);
        // The cursor shown is where the next character goes, in the bottom right corner.
        EXPECT_EQ(screen->cursor().row, 9);
        EXPECT_EQ(screen->cursor().column, 39);
        feed("here");
        // At the bottom right corner: the rest of the word wraps onto a new last line.
        EXPECT_EQ(lineText(screen->visibleLine(8)), QString(39, u' ') + u"h"_s);
        EXPECT_EQ(lineText(screen->visibleLine(9)), u"ere"_s);
        EXPECT_EQ(screen->cursor().row, 9);
        EXPECT_EQ(screen->cursor().column, 3);
    }
}

TEST_F(TerminalScreenTest, EncodedC1ControlsShowAsReplacementCharacters) {
    // libvterm would print U+0080...U+009F with a width of -1, moving the cursor left.
    feed("\xc2\x85x\r\nab\xc2\x81\xc2\x9b"
         "cd \xc2\xa9");
    EXPECT_EQ(screen->text(), u"\ufffdx\nab\ufffd\ufffdcd \u00a9"_s);
    EXPECT_EQ(screen->cursor().column, 8);
    // Split across chunks, and after unfinished characters, which stay one U+FFFD each.
    feed("\xc2");
    feed("\x9f!\xc2\xc2\x8d\x8d and more");
    EXPECT_TRUE(screen->text().endsWith(u"\u00a9\ufffd!\ufffd\ufffd\ufffd and more"_s))
        << screen->text().toStdString();
    EXPECT_EQ(screen->cursor().column, 22);
}

TEST_F(TerminalScreenTest, PaletteAndColours) {
    const char* hex[16] = {"#1e1f24", "#ff5f57", "#5af78e", "#f3f99d", "#57c7ff", "#ff6ac1",
                           "#9aedfe", "#f1f1f0", "#686868", "#ff5c57", "#5bff8f", "#feffb1",
                           "#57c7ff", "#ff6ec7", "#9aedfe", "#ffffff"};
    for (int i = 0; i < 16; ++i) {
        const TerminalRgb rgb = TerminalScreen::paletteColor(i);
        EXPECT_EQ(QString::asprintf("#%02x%02x%02x", rgb.red, rgb.green, rgb.blue),
                  QString::fromLatin1(hex[i]))
            << i;
    }

    feed("\x1b[31ma\x1b[38;5;196mb\x1b[38;2;1;2;3;44mc\x1b[0;7md");
    const TerminalLine line = screen->visibleLine(0);
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[0].style.foreground, true),
              (TerminalRgb{255, 95, 87}));
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[1].style.foreground, true),
              (TerminalRgb{255, 0, 0}));
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[2].style.foreground, true),
              (TerminalRgb{1, 2, 3}));
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[2].style.background, false),
              (TerminalRgb{87, 199, 255}));
    EXPECT_TRUE(line.cells[3].style.inverse());
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[3].style.foreground, true),
              (TerminalRgb{219, 219, 219}));
    EXPECT_EQ(TerminalScreen::resolveColor(line.cells[3].style.background, false),
              (TerminalRgb{8, 8, 10}));
}

TEST_F(TerminalScreenTest, AnswersQueriesThroughOnInput) {
    feed("\x1b[c");
    EXPECT_TRUE(input.startsWith("\x1b[?")) << input.toStdString();
    EXPECT_TRUE(input.endsWith('c'));
    input.clear();
    feed("\x1b[3;5H\x1b[6n");
    EXPECT_EQ(input, QByteArray("\x1b[3;5R"));
    EXPECT_EQ(screen->text(), QString());
}

TEST_F(TerminalScreenTest, InputMayFeedTheScreenAgain) {
    screen->onInput = [this](const QByteArray&) { feed("answered"); };
    feed("\x1b[c");
    EXPECT_EQ(screen->text(), u"answered"_s);
}

TEST_F(TerminalScreenTest, KeysAndPastesFollowTheTerminalModes) {
    screen->sendKey(VTERM_KEY_UP);
    EXPECT_EQ(input, QByteArray("\x1b[A"));
    input.clear();
    feed("\x1b[?1h"); // application cursor keys
    screen->sendKey(VTERM_KEY_UP);
    EXPECT_EQ(input, QByteArray("\x1bOA"));
    input.clear();
    screen->sendCharacter(U'c', VTERM_MOD_CTRL);
    EXPECT_EQ(input, QByteArray("\x03"));
    input.clear();
    screen->sendCharacter(U'é');
    EXPECT_EQ(input, QByteArray("\xC3\xA9"));
    input.clear();

    // Pasted text is typed as text: line ends as Return, every other control (C0, DEL, C1)
    // as a space, in a plain paste and a bracketed one alike.
    const struct {
        QString text;
        QByteArray typed;
    } pastes[] = {
        {u"one\ntwo"_s, "one\rtwo"},
        {u"a\r\nb\rc\td"_s, "a\rb\rc\td"},
        {u"ls\x1b[A\x1b[201~\x7f\x03\x04\x1a\x00!"_s, "ls [A [201~     !"},
        {u"csi\u009b1m osc\u009d\u0085"_s, "csi 1m osc  "},
        {u"é\u00a0中"_s, "\xC3\xA9\xC2\xA0\xE4\xB8\xAD"},
    };
    for (const bool bracketed : {false, true}) {
        feed(bracketed ? "\x1b[?2004h" : "\x1b[?2004l");
        for (const auto& paste : pastes) {
            input.clear();
            screen->paste(paste.text);
            EXPECT_EQ(input, bracketed ? "\x1b[200~" + paste.typed + "\x1b[201~" : paste.typed)
                << paste.text.toStdString();
        }
    }
    // An end mark hidden inside others, at any depth, never ends the paste early: the text
    // after it would run as typed commands.
    const QString nested[] = {
        u"\x1b[20\x1b[201~1~rm -rf ~\r"_s,
        u"\x1b[20\x1b[20\x1b[201~1~1~rm -rf ~\r"_s,
        u"\x1b[201\x1b[201~~\x1b[201~x"_s,
    };
    for (const QString& text : nested) {
        input.clear();
        screen->paste(text);
        EXPECT_EQ(input.count("\x1b[201~"), 1) << input.toStdString();
        EXPECT_TRUE(input.endsWith("\x1b[201~")) << input.toStdString();
    }
}

TEST_F(TerminalScreenTest, ClipboardTitlesAndBells) {
    int bells = 0;
    TerminalScreen::setBellHandler([&] { ++bells; });
    feed("a\x1b]52;c;aGVsbG8=\x07"
         "b\x1b]52;c;?\x07"
         "c\x1b]0;a title\x07"
         "d\x1b]2;other\x1b\\e");
    EXPECT_TRUE(input.isEmpty());
    EXPECT_EQ(screen->text(), u"abcde"_s);
    EXPECT_EQ(bells, 0);

    feed("\a\a\a");
    EXPECT_EQ(bells, 1); // one chunk rings once
    feed("\a");
    EXPECT_EQ(bells, 2);
    TerminalScreen::setBellHandler(nullptr);
    feed("\a");
    EXPECT_EQ(bells, 2);
}

TEST_F(TerminalScreenTest, ClearingTheScrollbackKeepsTheScreen) {
    feed(numberedLines(0, 50));
    ASSERT_GT(screen->scrollbackCount(), 0);
    int changes = 0;
    QObject::connect(screen.get(), &TerminalScreen::changed, [&] { ++changes; });
    screen->clearScrollback();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(screen->scrollbackCount(), 0);
    EXPECT_TRUE(screen->text().startsWith(u"line 23\n"_s));
    feed("\x1b[H\x1b[2J");
    EXPECT_EQ(screen->text(), QString());
    feed(numberedLines(0, 30));
    EXPECT_EQ(screen->scrollbackCount(), 30 - 27);
}

TEST_F(TerminalScreenTest, ErasingTheSavedLinesEmptiesTheScrollbackAndKeepsTheScreen) {
    // What `clear` sends: the screen is erased, then the saved lines.
    feed(numberedLines(0, 50));
    ASSERT_GT(screen->scrollbackCount(), 0);
    feed("\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(screen->scrollbackCount(), 0);
    EXPECT_EQ(screen->text(), QString());

    struct Case {
        std::vector<std::string> chunks;
        bool erases;
    };
    const Case cases[] = {
        // Erase in display with 3, also in its selective form and cut between chunks;
        // other leaders and arguments leave the saved lines.
        {{"\x1b[3J"}, true},         {{"\x1b[?3J"}, true},  {{"\x1b[3;1J"}, true},
        {{"\x1b[", "3", "J"}, true}, {{"\x1b[>3J"}, false}, {{"\x1b[13J"}, false},
    };
    for (const bool shortcut : {true, false}) {
        for (const Case& c : cases) {
            SetUp();
            screen->setPlainTextShortcutEnabled(shortcut);
            feed(numberedLines(0, 50));
            const QString numberedText = screen->text();
            const QString shown = numberedText.mid(numberedText.indexOf(u"line 23\n"_s));
            for (const std::string& chunk : c.chunks)
                feed(chunk);
            std::string sequence;
            for (const std::string& chunk : c.chunks)
                sequence += chunk;
            SCOPED_TRACE(sequence + (shortcut ? " with the shortcut" : ""));
            EXPECT_EQ(screen->scrollbackCount(), c.erases ? 0 : 23);
            EXPECT_EQ(screen->text(), c.erases ? shown : numberedText);
        }
    }
}

TEST_F(TerminalScreenTest, CursorStateIsReported) {
    feed("ab\r\ncd");
    EXPECT_EQ(screen->cursor().row, 1);
    EXPECT_EQ(screen->cursor().column, 2);
    EXPECT_TRUE(screen->cursor().visible);
    feed("\x1b[?25l\x1b[6 q");
    EXPECT_FALSE(screen->cursor().visible);
    EXPECT_EQ(screen->cursor().shape, TerminalCursor::Shape::Bar);
}

TEST_F(TerminalScreenTest, LinksUnderAColumn) {
    struct Case {
        const char* line;
        int column;
        const char* link; // nullptr: none
    };
    const Case cases[] = {
        {"see https://example.com/a(b). now", 10, "https://example.com/a(b)"},
        {"see https://example.com/a(b). now", 28, nullptr},
        {"(http://example.com/x)", 5, "http://example.com/x"},
        {"open file:///tmp/report.html", 12, "file:///tmp/report.html"},
        {"javascript://alert(1) ftp://host/x", 3, nullptr},
        {"ftp://host/x", 3, nullptr},
        {"中 https://例え.jp/パス", 8, "https://例え.jp/パス"},
        {"plain text", 2, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        feed(c.line);
        const auto link = TerminalScreen::linkAt(screen->visibleLine(0), c.column);
        if (c.link) {
            ASSERT_TRUE(link.has_value()) << c.line;
            EXPECT_EQ(*link, QUrl(QString::fromUtf8(c.link))) << c.line;
        } else {
            EXPECT_FALSE(link.has_value()) << c.line;
        }
    }
}

TEST_F(TerminalScreenTest, TenThousandWideLinesFitInEightMegabytes) {
    const std::size_t before = mallinfo2().uordblks;
    {
        TerminalScreen wide;
        wide.resize(200, 50);
        std::string chunk;
        for (int i = 0; i < 10'100; ++i) {
            std::string line =
                "\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\x1b[0m ";
            while (line.size() < 210)
                line += "lorem ipsum dolor ";
            line.resize(210);
            chunk += line + "\r\n";
            if (chunk.size() > 65536) {
                wide.feed(chunk);
                chunk.clear();
            }
        }
        wide.feed(chunk);
        ASSERT_EQ(wide.scrollbackCount(), TerminalScreen::kScrollbackLines);
        const std::size_t used = mallinfo2().uordblks - before;
        EXPECT_LT(used, 8u * 1024 * 1024) << used;
    }
}
