// The repeat sequence (CSI n b) and output built to make the screen loop: feeding must
// always return, in time that grows with the input, and a repeat prints the glyph that
// was printed last, as far as the row holds.

#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ploverkit;
using namespace Qt::StringLiterals;

namespace {

// Far above what any of these inputs needs (milliseconds), even on a loaded machine.
constexpr std::chrono::seconds kFeedLimit{60};

// Runs `work` here, on the main thread that owns every screen, watched by a thread of its
// own: a screen that loops would hold the test until the run's time-out, so past the limit
// the watcher ends the process.
void finishesInTime(const std::string& what, std::function<void()> work) {
    std::promise<void> done;
    std::thread watcher([finished = done.get_future(), what]() {
        if (finished.wait_for(kFeedLimit) != std::future_status::ready) {
            std::fprintf(stderr, "feeding %s did not return within %lld s\n", what.c_str(),
                         static_cast<long long>(kFeedLimit.count()));
            std::abort();
        }
    });
    work();
    done.set_value();
    watcher.join();
}

void feedInChunks(TerminalScreen& screen, std::string_view output, std::size_t chunk) {
    for (std::size_t at = 0; at < output.size(); at += chunk) {
        const std::string_view piece = output.substr(at, chunk);
        screen.feed(QByteArrayView(piece.data(), qsizetype(piece.size())));
    }
}

std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

QString screenText(std::string_view output, int columns = 10, int rows = 3) {
    TerminalScreen screen;
    screen.resize(columns, rows);
    feedInChunks(screen, output, output.size());
    return screen.text();
}

QString firstRow(std::string_view output) {
    TerminalScreen screen;
    screen.resize(10, 3);
    feedInChunks(screen, output, output.size());
    const TerminalLine line = screen.visibleLine(0);
    QString text;
    for (const TerminalCell& cell : line.cells) {
        for (const char32_t c : line.cellText(cell))
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

} // namespace

TEST(TerminalRepeatTest, ZeroWidthGlyphsBeforeARepeatNeverHoldTheScreen) {
    TerminalScreenContainer::resetLastSize();
    const std::string zeroWidth[] = {
        "\xcc\x81",     // a lone combining acute accent
        "\xe2\x80\x8b", // zero-width space
        "\xef\xb8\x8f", // variation selector 16
        "\xe2\x80\x8d", // zero-width joiner
        "a\xe2\x80\x8b", "\xe4\xb8\xad\xcc\x81",
    };
    const std::string shapes[] = {
        "%\x1b#8\x1b[b",
        "%\x1b[b",
        "%\x1b#8\x1b[5b",
        "%\x1b#8\x1b[99999999999999999999b",
        "%\x1b#8\x1b[0;5b",
        "%\x1b#8\x1b[4294967297b",
        "\x1b#8%\x1b[b",
        "%\x1b#8\x1b[H\x1b[b",
        "%\x1b[?7l\x1b#8\x1b[b",
        "%\x1b#6\x1b#8\x1b[b",
        // The glyph left at the row's end, with the cursor waiting to wrap.
        "\x1b[1;10H%\x1b#8\x1b[1;10H\x1b[3b",
    };
    for (const std::string& glyph : zeroWidth) {
        for (std::string output : shapes) {
            output.replace(output.find('%'), 1, glyph);
            for (const std::size_t chunk : {output.size(), std::size_t(1), std::size_t(4)}) {
                const std::string what = escaped(output) + " in chunks of " + std::to_string(chunk);
                finishesInTime(what, [&] {
                    TerminalScreen screen;
                    screen.resize(10, 3);
                    feedInChunks(screen, output, chunk);
                    feedInChunks(screen, "ok\x1b[2b", 64);
                });
            }
        }
    }
    // A repeat after the test pattern repeats what the program printed, not the pattern.
    EXPECT_EQ(firstRow("\xe2\x80\x8b\x1b#8\x1b[H\x1b[5b"), u"EEEEEEEEEE"_s);
    EXPECT_EQ(firstRow("x\x1b#8\x1b[H\x1b[2b"), u"xxEEEEEEEE"_s);
}

TEST(TerminalRepeatTest, ARepeatPrintsTheLastGlyphAsFarAsTheRowHolds) {
    TerminalScreenContainer::resetLastSize();
    struct Case {
        const char* output;
        QString text;
    };
    const Case cases[] = {
        {"ab\x1b[3b", u"abbbb"_s},
        {"ab\x1b[b", u"abb"_s},
        {"ab\x1b[0b", u"abb"_s},
        {"\x1b[5b", u""_s}, // nothing printed yet
        {"ab\x1b[99999999999999b", u"abbbbbbbbb"_s},
        {"e\xcc\x81\x1b[2b", u"e\u0301e\u0301e\u0301"_s},
        {"\xe4\xb8\xad\x1b[2b", u"中中中"_s},
        {"ab\x1b[H\x1b[2B\x1b[2b", u"ab\n\nbb"_s}, // the cursor moved: the glyph stays
        {"ab\x1b[1;9H\x1b[5b", u"ab      bb"_s},
        // At the row's end one more is printed, wrapping as text does.
        {"0123456789\x1b[3b", u"01234567899"_s},
        // Not a repeat: a leader or an intermediate byte makes another sequence.
        {"ab\x1b[?3b", u"ab"_s},
        {"ab\x1b[3$b", u"ab"_s},
        // A sequence that a character beyond ASCII abandoned: the b is text.
        {"a\x1b[\xc3\xa9"
         "bc",
         u"a\ufffdbc"_s},
        // A line-drawing glyph repeats as itself, ASCII in a shifted set not at all.
        {"\x1b(0q\x1b[2b\x1b(B", u"───"_s},
        {"x\x1b(0\x1b[2b\x1b(Bk", u"xk"_s},
        {"x\x1b*0\x1bN\x1b[2bk", u"x┐"_s}, // the single shift still waits for the k
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenText(c.output), c.text) << escaped(c.output);
}

TEST(TerminalRepeatTest, RandomEscapeHeavyOutputAlwaysReturns) {
    TerminalScreenContainer::resetLastSize();
    static const std::vector<std::string> kPieces = {
        "\xcc\x81",
        "\xe2\x80\x8b",
        "\xef\xb8\x8f",
        "\xe2\x80\x8d",
        "\xe4\xb8\xad",
        "e",
        "\xc3",
        "\x80",
        "\x1b#8",
        "\x1b#6",
        "\x1b#3",
        "\x1b[b",
        "\x1b[3b",
        "\x1b[99999999999b",
        "\x1b[;b",
        "\x1b[?b",
        "\x1b[",
        "\x1b",
        "\x1b[5;5H",
        "\x1b[H",
        "\x1b[1;1000H",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?69h",
        "\x1b[2;5s",
        "\x1b[?6h",
        "\x1b[2;3r",
        "\x1b(0",
        "\x1b(B",
        "\x0e",
        "\x0f",
        "\x1bN",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[99999999@",
        "\x1b[99999999L",
        "\x1b[99999999S",
        "\x1b[99999999I",
        "\x1b[99999999Z",
        "\x1b[2J",
        "\x1b]0;t",
        "\x07",
        "\x18",
        "\r\n",
        "\t",
        "\b",
        "\x1b"
        "c",
        "\x1b[1;2;3;4;5;6;7;8;9;"
        "10;11;12;13;14;15;16;17;18;19b",
    };
    std::mt19937 random(20261216u);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<std::size_t> chunk(1, 300);
    const std::pair<int, int> sizes[] = {
        {10, 3}, {80, 24}, {1, 1}, {TerminalScreen::kMaxColumns, 5}};
    for (int input = 0; input < 120; ++input) {
        std::string output;
        while (output.size() < 4'000)
            output += kPieces[piece(random)];
        const auto& size = sizes[input % 4];
        const std::size_t chunkSize = chunk(random);
        finishesInTime("random input " + std::to_string(input), [&] {
            TerminalScreen screen;
            screen.resize(size.first, size.second);
            feedInChunks(screen, output, chunkSize);
        });
    }
}
