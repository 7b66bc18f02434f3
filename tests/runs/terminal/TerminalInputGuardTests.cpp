#include "Ploverkit/runs/terminal/TerminalInputGuard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using ploverkit::TerminalInputGuard;

namespace {

// What the guard passes on, with <end> where it leaves a repeat sequence's end to the caller.
std::string filtered(const std::vector<std::string>& chunks) {
    TerminalInputGuard guard;
    std::string out;
    for (const std::string& chunk : chunks)
        guard.filter(
            chunk, [&](const char* data, std::size_t length) { out.append(data, length); },
            [&] { out += "<end>"; });
    return out;
}

std::string parameters(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += (i > 1 ? ";" : "") + std::to_string(i);
    return out;
}

} // namespace

TEST(TerminalInputGuard, KeepsSixteenParametersOfASequence) {
    const std::string seps20(20, ';');
    const std::string seps15(15, ';');
    struct Case {
        std::vector<std::string> chunks;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"\x1b[" + seps20 + "S"}, "\x1b[" + seps15 + "S"},
        {{"\x1b[" + parameters(20) + "mX"}, "\x1b[" + parameters(16) + "mX"},
        {{"\x1b[" + parameters(16) + "m"}, "\x1b[" + parameters(16) + "m"},
        {{"\x1b[1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17m"},
         "\x1b[1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16m"},
        // Split anywhere, even between ESC and [.
        {{"\x1b", "[" + seps20.substr(0, 10), seps20.substr(10) + "S"}, "\x1b[" + seps15 + "S"},
        // Controls inside a sequence do not end it; ESC starts a new one, also in strings.
        {{"\x1b[1\x05" + seps20 + "S"}, "\x1b[1\x05" + seps15 + "S"},
        {{"\x1b]0;title\x1b[" + seps20 + "S"}, "\x1b]0;title\x1b[" + seps15 + "S"},
        // Text, other sequences and abandoned ones pass untouched.
        {{"plain " + seps20 + " text\r\n"}, "plain " + seps20 + " text\r\n"},
        {{"\x1b]0;" + seps20 + "\x07"}, "\x1b]0;" + seps20 + "\x07"},
        // What may come between ESC and [ without ending the escape.
        {{"\x1b\xe6[" + seps20 + "S"}, "\x1b\xe6[" + seps15 + "S"},
        {{"\x1b #\x05\x7f[" + seps20 + "S"}, "\x1b #\x05\x7f[" + seps15 + "S"},
        {{"\x1b"
          "7[" +
          seps20 + "S"},
         "\x1b"
         "7[" +
             seps20 + "S"},
        {{"\x1b[1\x18" + seps20}, "\x1b[1\x18" + seps20},
        {{"\x1b[" + seps20 + "S" + seps20}, "\x1b[" + seps15 + "S" + seps20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filtered(c.chunks), c.expected) << c.chunks.front();
}

TEST(TerminalInputGuard, NeverPassesTheEndOfARepeat) {
    EXPECT_EQ(filtered({"a\x1b[3b", "c"}), "a\x1b[3<end>c");
    EXPECT_EQ(filtered({"a\x1b[3", "bc"}), "a\x1b[3<end>c");
    EXPECT_EQ(filtered({"\x1b[?5b\x1b[$b\x1b[b"}), "\x1b[?5<end>\x1b[$<end>\x1b[<end>");
    EXPECT_EQ(filtered({"abc \x1b[3mb\x1b]0;b\x07b"}), "abc \x1b[3mb\x1b]0;b\x07b");
}
