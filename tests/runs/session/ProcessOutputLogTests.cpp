/*
 * Tests ProcessOutputLog, which turns a process's raw output bytes into readable text. It drops
 * escape sequences, turns CR and CR LF into LF, decodes UTF-8 even when a character is split
 * between appends, and trims old text at a character boundary. Offsets count emitted text bytes
 * from the start of the run, trimmed bytes included, so a reader can resume with outputSince.
 * Filter cases are checked whole, split at every byte and fed one byte at a time. Seeded random
 * input then checks the bounds and ordering rules after every append or reset.
 */
#include "Ploverkit/runs/session/ProcessOutputLog.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using ploverkit::ProcessOutputLog;

namespace {

// A fresh log per call keeps state from leaking between cases; the result is the text after all
// chunks have gone through one log.
std::string appendAll(const std::vector<std::string>& chunks) {
    ProcessOutputLog log;
    for (const std::string& chunk : chunks)
        log.append(chunk);
    return log.text();
}

// name labels the case in SCOPED_TRACE, input is the raw bytes and expected is the filtered text.
struct FilterCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Built once as a static. Example: in "a\r\r\nb" the first CR becomes a LF and the second CR with
// its LF becomes one more, giving "a\n\nb".
const std::vector<FilterCase>& filterCases() {
    static const std::vector<FilterCase> cases = {
        {"CR LF becomes one LF", "a\r\nb", "a\nb"},
        {"lone CR becomes LF", "a\rb", "a\nb"},
        {"CR CR LF becomes two LFs", "a\r\r\nb", "a\n\nb"},
        {"LF after an escape between CR and LF", "a\r\x1B[K\nb", "a\nb"},
        {"LF LF stays", "a\n\nb", "a\n\nb"},
        {"colour sequences", "\x1B[31mred\x1B[0m", "red"},
        {"OSC ended by BEL", "\x1B]0;title\x07", ""},
        {"OSC ended by ST", "\x1B]8;;x\x1B\\", ""},
        {"character-set selection", "\x1B(Bok", "ok"},
        {"CSI interrupted by LF drops the LF", "a\x1B[3\nb", "ab"},
        {"CSI with intermediates", "\x1B[?25hx\x1B[2 qy", "xy"},
        {"two-byte escape",
         "\x1B"
         "7abc",
         "abc"},
        {"ESC ESC inside OSC ends with backslash", "\x1B]t\x1B\x1B\\y", "y"},
        {"other byte after ESC in OSC stays in OSC",
         "\x1B]a\x1B"
         "b\x07"
         "c",
         "c"},
        {"other control bytes pass",
         "a\tb\x08"
         "c\x07",
         "a\tb\x08"
         "c\x07"},
        {"bytes from 0x80 pass", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"unterminated escape swallows the rest", "ok\x1B]never ended", "ok"},
    };
    return cases;
}

// Valid only when the valid prefix covers the whole string, so a text ending in half a character
// fails.
bool isValidUtf8(const std::string& text) {
    return ploverkit::validUtf8PrefixLength(text) == text.size();
}

} // namespace

// All three ways of feeding a case must give the same text, so the filter's state has to carry
// across appends. For "a\r\nb" split at 2, the CR flag saved by "a\r" must eat the LF that starts
// "\nb".
TEST(ProcessOutputLogFilter, CasesGiveTheSameTextWholeAndSplitAtEveryByte) {
    for (const FilterCase& testCase : filterCases()) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(appendAll({testCase.input}), testCase.expected);
        // Splits run from 1 to size minus 1, so neither piece is empty.
        for (std::size_t split = 1; split < testCase.input.size(); ++split) {
            EXPECT_EQ(appendAll({testCase.input.substr(0, split), testCase.input.substr(split)}),
                      testCase.expected)
                << "split at " << split;
        }
        std::vector<std::string> bytes;
        for (const char byte : testCase.input)
            bytes.emplace_back(1, byte);
        EXPECT_EQ(appendAll(bytes), testCase.expected) << "byte by byte";
    }
}

// "\x1B[" emits nothing, so endOffset stays 0 while escapeState already says csi; the next append
// ends the sequence and emits only "x".
TEST(ProcessOutputLogFilter, StateAdvancesEvenWhenNothingIsEmitted) {
    ProcessOutputLog log;
    log.append("\x1B[");
    EXPECT_EQ(log.escapeState(), ProcessOutputLog::EscapeState::csi);
    EXPECT_EQ(log.endOffset(), 0);
    log.append("1mx");
    EXPECT_EQ(log.text(), "x");

    // The CR emits a LF at once and sets lastWasCR. The OSC leaves the flag set, so the later LF
    // is swallowed and the text is "x\n", not "x\n\n".
    log.append("\r");
    EXPECT_TRUE(log.lastWasCR());
    log.append("\x1B]0;t\x07");
    EXPECT_TRUE(log.lastWasCR()) << "escape sequences leave the CR flag alone";
    log.append("\n");
    EXPECT_EQ(log.text(), "x\n");
}

// Covers two-, three- and four-byte characters at every split point. The first piece waits in
// undecodedBytes, and the character then appears exactly once.
TEST(ProcessOutputLogDecoding, MultiByteCharactersSplitAtEveryByteAppearOnceWhenComplete) {
    const std::vector<std::string> characters = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const std::string& character : characters) {
        for (std::size_t split = 1; split < character.size(); ++split) {
            ProcessOutputLog log;
            log.append("a" + character.substr(0, split));
            EXPECT_EQ(log.text(), "a");
            EXPECT_EQ(log.undecodedBytes(), character.substr(0, split));
            log.append(character.substr(split) + "b");
            EXPECT_EQ(log.text(), "a" + character + "b");
            EXPECT_TRUE(log.undecodedBytes().empty());
        }
        // Fed one byte at a time, the text stays empty until the last byte arrives.
        ProcessOutputLog byteByByte;
        for (std::size_t index = 0; index < character.size(); ++index) {
            EXPECT_TRUE(byteByByte.text().empty());
            byteByByte.append(character.substr(index, 1));
        }
        EXPECT_EQ(byteByByte.text(), character);
    }
}

// Enough bytes follow the 0xFF in the same chunk, so it is replaced at once with U+FFFD (EF BF BD)
// instead of being held.
TEST(ProcessOutputLogDecoding, InvalidByteInALongChunkIsReplacedInPlace) {
    ProcessOutputLog log;
    log.append("abcd\xFF"
               "efgh");
    EXPECT_EQ(log.text(), "abcd\xEF\xBF\xBD"
                          "efgh");
    EXPECT_TRUE(log.undecodedBytes().empty());
}

// A trailing 0xFF waits for bytes that might explain it. After "cd" and "efgh" 7 bytes wait, and
// after "i" 8 do. The ninth byte pushes the count past eight, so everything is repaired and
// emitted.
TEST(ProcessOutputLogDecoding, InvalidByteIsHeldBackUntilMoreThanEightBytesWait) {
    ProcessOutputLog log;
    log.append("ab\xFF");
    EXPECT_EQ(log.text(), "ab");
    EXPECT_EQ(log.undecodedBytes(), "\xFF");
    log.append("cd");
    log.append("efgh");
    EXPECT_EQ(log.text(), "ab");
    EXPECT_EQ(log.undecodedBytes().size(), 7u);
    log.append("i");
    EXPECT_EQ(log.undecodedBytes().size(), 8u) << "eight bytes are still held";
    log.append("j");
    EXPECT_EQ(log.text(), "ab\xEF\xBF\xBD"
                          "cdefghij");
    EXPECT_TRUE(log.undecodedBytes().empty());
}

TEST(ProcessOutputLogDecoding, ACharacterSplitAfterAnIllFormedByteStillArrivesWhole) {
    // More than eight bytes wait with an ill-formed one among them, so they are repaired;
    // the euro sign they end in the middle of is not part of that, and the next piece
    // finishes it, in the log as in the decoder the screen and the prompt check use.
    const std::string first = "ab\xFF"
                              "cdefghij\xE2\x82";
    // The first chunk is 13 bytes. The repair covers everything before the unfinished euro sign,
    // and E2 82 stays held for the next append.
    ProcessOutputLog log;
    log.append(first);
    EXPECT_EQ(log.text(), "ab\xEF\xBF\xBD"
                          "cdefghij");
    EXPECT_EQ(log.undecodedBytes(), "\xE2\x82");
    log.append("\xAC!");
    EXPECT_EQ(log.text(), "ab\xEF\xBF\xBD"
                          "cdefghij\xE2\x82\xAC!");

    // The screen's decoder must produce the same text from the same two pieces.
    ploverkit::Utf8CarryDecoder decoder;
    std::string decoded = decoder.decode(first);
    decoded += decoder.decode("\xAC!");
    EXPECT_EQ(decoded, log.text());

    // What can't become a character is still repaired at once.
    ProcessOutputLog stray;
    // A following "x" means E2 82 can never complete, so that truncated sequence becomes one
    // replacement at once and nothing is held.
    stray.append("ab\xFF"
                 "cdefghij\xE2\x82x");
    EXPECT_EQ(stray.text(), "ab\xEF\xBF\xBD"
                            "cdefghij\xEF\xBF\xBDx");
    EXPECT_TRUE(stray.undecodedBytes().empty());
}

// Counts replacements per maximal ill-formed subpart. E2 82 gives one, since it is a valid prefix
// cut short. The surrogate ED A0 80 gives three, since ED cannot take A0. The overlong C0 AF gives
// two, and the stray 80 gives one.
TEST(ProcessOutputLogDecoding, RepairReplacesEachMaximalIllFormedSubpart) {
    std::string repaired;
    // A truncated three-byte sequence, a surrogate, an overlong form and a stray
    // continuation byte.
    ploverkit::appendRepairedUtf8(repaired, "\xE2\x82x\xED\xA0\x80y\xC0\xAFz\x80");
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(repaired, replacement + "x" + replacement + replacement + replacement + "y" +
                            replacement + replacement + "z" + replacement);
}

// The alphabet pattern makes the substring check catch a cut that is off by one byte.
TEST(ProcessOutputLogTrim, OneLargeAppendKeepsTheLastBytes) {
    // 300,000 - 131,072 = 168,928 bytes are dropped.
    std::string input(300'000, 'a');
    for (std::size_t index = 0; index < input.size(); ++index)
        input[index] = char('a' + index % 26);
    ProcessOutputLog log;
    log.append(input);
    EXPECT_EQ(log.text().size(), 131'072u);
    EXPECT_EQ(log.startOffset(), 168'928);
    EXPECT_EQ(log.endOffset(), 300'000);
    EXPECT_EQ(log.text(), input.substr(168'928));
}

// 262 chunks (262,000 bytes) do not trim, but 263,000 bytes do, down to 131,072, so the threshold
// lies between them. The last 37 chunks then grow the text to 168,072 bytes without another trim.
TEST(ProcessOutputLogTrim, ChunkedAppendsTrimWhenPassingTheThreshold) {
    ProcessOutputLog log;
    const std::string chunk(1'000, 'x');
    for (int index = 1; index <= 300; ++index) {
        log.append(chunk);
        if (index == 262) {
            EXPECT_EQ(log.startOffset(), 0);
            EXPECT_EQ(log.text().size(), 262'000u);
        }
        if (index == 263) {
            EXPECT_EQ(log.text().size(), 131'072u);
            EXPECT_EQ(log.startOffset(), 263'000 - 131'072);
        }
    }
    EXPECT_EQ(log.text().size(), 131'072u + 37'000u);
    EXPECT_EQ(log.endOffset(), 300'000);
}

// The plain cut is 300,000 − kKeptAfterTrim = 168,928. Each cluster is placed so that cut lands
// cutInside bytes into it, and the trim must skip the whole cluster. For é with cutInside 1,
// before is 168,927 and startOffset becomes 168,929. The combining-mark and emoji cases show the
// step is by grapheme cluster, not code point.
TEST(ProcessOutputLogTrim, CutMovesForwardToTheNextCharacter) {
    struct Case {
        const char* name;
        std::string cluster;
        std::size_t cutInside; // where in the cluster the plain cut would land
    };
    const std::vector<Case> cases = {
        {"inside a two-byte character", "\xC3\xA9", 1},
        {"before the first combining mark", "e\xCC\x81\xCC\x81", 1},
        {"inside a combining mark", "e\xCC\x81\xCC\x81", 4},
        {"at the joiner of an emoji sequence", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 4},
        {"between two regional indicators", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 4},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::size_t total = 300'000;
        const std::size_t plainCut = total - ProcessOutputLog::kKeptAfterTrim;
        const std::size_t before = plainCut - testCase.cutInside;
        const std::string input = std::string(before, 'a') + testCase.cluster +
                                  std::string(total - before - testCase.cluster.size(), 'b');
        ProcessOutputLog log;
        log.append(input);
        EXPECT_EQ(log.startOffset(), std::int64_t(before + testCase.cluster.size()));
        EXPECT_EQ(log.text(), input.substr(before + testCase.cluster.size()));
        EXPECT_EQ(log.endOffset(), std::int64_t(total));
    }
}

// "ab" ends at 2 and "éx" at 5. Offset 3 falls inside é and rounds forward to x. Offset 6 falls
// between e and its accent and skips to y. Offsets at or past the end read nothing, and 0 or the
// minimum read everything.
TEST(ProcessOutputLogReading, OutputSinceReadsFromTheNextCharacter) {
    ProcessOutputLog log;
    log.append("ab");
    const std::int64_t afterAb = log.endOffset();
    log.append("\xC3\xA9x"); // é x
    const std::int64_t afterX = log.endOffset();
    log.append("e\xCC\x81y"); // e with a combining acute, y

    EXPECT_EQ(log.outputSince(afterAb), "\xC3\xA9xe\xCC\x81y");
    EXPECT_EQ(log.outputSince(afterAb + 1), "xe\xCC\x81y") << "inside é";
    EXPECT_EQ(log.outputSince(afterX + 1), "y") << "between e and its accent";
    EXPECT_EQ(log.outputSince(afterX + 2), "y") << "inside the accent";
    EXPECT_EQ(log.outputSince(log.endOffset()), "");
    EXPECT_EQ(log.outputSince(log.endOffset() + 100), "");
    EXPECT_EQ(log.outputSince(0), log.text());
    EXPECT_EQ(log.outputSince(std::numeric_limits<std::int64_t>::min()), log.text());
    EXPECT_EQ(log.outputSince(std::numeric_limits<std::int64_t>::max()), "");
}

// An offset that is already trimmed away reads all kept text instead of failing.
TEST(ProcessOutputLogReading, OffsetsOlderThanTheKeptTextReadEverything) {
    ProcessOutputLog log;
    log.append(std::string(300'000, 'z'));
    ASSERT_GT(log.startOffset(), 10);
    EXPECT_EQ(log.outputSince(10), log.text());
}

// Reset clears the text, held bytes, escape state and CR flag. endOffset stays, and startOffset
// moves up to it, so offsets keep counting across runs.
TEST(ProcessOutputLogReset, KeepsTheEndOffsetAndForgetsFilterState) {
    ProcessOutputLog log;
    log.append("hello\r");
    log.append("\x1B]unterminated");
    log.append("\xE2\x82");
    const std::int64_t endBefore = log.endOffset();
    log.reset();
    EXPECT_EQ(log.endOffset(), endBefore);
    EXPECT_EQ(log.startOffset(), endBefore);
    EXPECT_TRUE(log.text().empty());
    EXPECT_TRUE(log.undecodedBytes().empty());
    EXPECT_EQ(log.escapeState(), ProcessOutputLog::EscapeState::normal);
    EXPECT_FALSE(log.lastWasCR());

    // With the CR flag cleared the LF is emitted, adding 6 bytes.
    log.append("\nworld");
    EXPECT_EQ(log.outputSince(endBefore), "\nworld") << "a LF after reset is not eaten";
    EXPECT_EQ(log.endOffset(), endBefore + 6);
}

// A fixed seed keeps failures repeatable. Each round appends a chunk of up to 699 bytes or, about
// once in 500 rounds, resets the log.
TEST(ProcessOutputLogBounds, ArbitraryBytesKeepOffsetsMonotonicAndTextBounded) {
    std::mt19937 random(20240611);
    // Bytes that matter to the filter and the decoder come up often.
    const std::string interesting = "\x1B[]()\r\n\x07\\;m\x80\xBF\xC3\xE2\xF0\xF4\xFF\xCC";
    ProcessOutputLog log;
    std::int64_t lastEnd = 0;
    std::size_t maxText = 0;
    for (int round = 0; round < 3'000; ++round) {
        std::string chunk(random() % 700, '\0');
        for (char& byte : chunk) {
            // A quarter of the bytes are ones the filter or decoder reacts to, a quarter are any
            // byte and half are letters.
            const unsigned pick = random() % 4;
            byte = pick == 0   ? interesting[random() % interesting.size()]
                   : pick == 1 ? char(random() % 256)
                               : char('a' + random() % 26);
        }
        const std::string textBefore = log.text();
        const std::int64_t startBefore = log.startOffset();
        if (random() % 500 == 0)
            log.reset();
        else
            log.append(chunk);

        ASSERT_GE(log.endOffset(), lastEnd);
        ASSERT_GE(log.startOffset(), startBefore);
        ASSERT_LE(log.text().size(), ProcessOutputLog::kTrimThreshold);
        ASSERT_LE(log.undecodedBytes().size(), ploverkit::kMaxHeldUtf8Bytes);
        ASSERT_TRUE(isValidUtf8(log.text()));
        // The prefix check runs only when no trim moved the start in this round.
        if (log.startOffset() == startBefore && log.text().size() >= textBefore.size()) {
            ASSERT_EQ(log.text().compare(0, textBefore.size(), textBefore), 0)
                << "text is only ever appended to between trims";
        }
        ASSERT_EQ(log.outputSince(log.endOffset()), "");
        lastEnd = log.endOffset();
        maxText = std::max(maxText, log.text().size());
    }
    // Shows the random input grew large enough to reach trimming.
    EXPECT_GT(maxText, ProcessOutputLog::kKeptAfterTrim) << "the input reached the trim";
}

TEST(ProcessOutputLogBounds, LongOutputWithoutNewlineOrWithAnOpenEscapeStaysWithinTheCaps) {
    const std::string chunk(4'096, 'q');
    ProcessOutputLog plain;
    for (int index = 0; index < 256; ++index)
        plain.append(chunk); // 1 MiB on one line
    EXPECT_EQ(plain.endOffset(), 256 * 4'096);
    EXPECT_LE(plain.text().size(), ProcessOutputLog::kTrimThreshold);
    // Capacity is bounded as well as size, so trimming must not leave an ever-growing buffer
    // behind.
    EXPECT_LE(plain.text().capacity(), 2 * ProcessOutputLog::kTrimThreshold);

    // Mixed-width characters on one line: every trim has to look for a character start.
    std::string wide;
    while (wide.size() < 4'000)
        wide += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                "a";
    ProcessOutputLog multiByte;
    for (int index = 0; index < 256; ++index)
        multiByte.append(wide);
    EXPECT_EQ(multiByte.endOffset(), std::int64_t(256 * wide.size()));
    EXPECT_LE(multiByte.text().size(), ProcessOutputLog::kTrimThreshold);
    EXPECT_TRUE(isValidUtf8(multiByte.text()));

    // The OSC never ends, so every later byte is swallowed: endOffset stays 0 and nothing waits as
    // undecoded bytes.
    ProcessOutputLog openEscape;
    openEscape.append("\x1B]");
    for (int index = 0; index < 256; ++index)
        openEscape.append(chunk);
    EXPECT_EQ(openEscape.endOffset(), 0);
    EXPECT_TRUE(openEscape.text().empty());
    EXPECT_TRUE(openEscape.undecodedBytes().empty());
}
