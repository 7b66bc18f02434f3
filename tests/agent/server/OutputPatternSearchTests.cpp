// Searching a growing output log for an agent's pattern, within bounded time.
#include "Ploverkit/agent/server/OutputPatternSearch.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace ploverkit {
namespace {

// Builds a log that holds the whole text from a single append, so the search can see all of it on
// its first call.
ProcessOutputLog logOf(std::string_view text) {
    ProcessOutputLog log;
    log.append(text);
    return log;
}

// Calls until the search is decided one way or the other (normal patterns need one call).
bool foundAfterCalls(OutputPatternSearch& search, const ProcessOutputLog& log, std::int64_t offset,
                     int calls = 50) {
    // A call may return false before the search is decided, so it is repeated up to calls times;
    // false after all of them counts as not found.
    for (int i = 0; i < calls; ++i) {
        if (search.isFoundIn(log, offset))
            return true;
    }
    return false;
}

TEST(OutputPatternSearchTest, NoPatternWhenAbsentOrEmpty) {
    // An absent pattern and an empty one both give no search object, rather than one that matches
    // everything.
    EXPECT_FALSE(OutputPatternSearch::make(std::nullopt));
    EXPECT_FALSE(OutputPatternSearch::make(std::string()));
}

TEST(OutputPatternSearchTest, AgreesWithAPlainSearchOfTheWholeText) {
    const std::string text = "Compiling...\nLocal:   http://localhost:5173/\nready in 312 ms\n"
                             "Ünïcode ŁINE ✓ 😀 done\nport 3000";
    // Anchors, lookbehind, inline flags, non-ASCII case folding, an emoji, a pattern that never
    // matches, and "x*", which matches the empty string.
    const char* patterns[] = {
        "READY",      "localhost:\\d+",   "^ready",    "(?m)^ready",   "ms$", "\\d+$",
        "3000\\b",    "łine ✓",           "😀\\s+DONE", "nothing here", "x*",  "(?s)compiling.*done",
        "\\bLINE\\b", "(?<=Local:)\\s+h", "ms\\nÜ",    "port 300$"};
    const QString subject = QString::fromStdString(text);
    for (const char* pattern : patterns) {
        // The reference is one match over the whole text with the same case-insensitive,
        // Unicode-aware options, and each search must agree with it.
        const QRegularExpression plain(QString::fromUtf8(pattern),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        ASSERT_TRUE(plain.isValid()) << pattern;
        auto search = OutputPatternSearch::make(std::string(pattern));
        ASSERT_TRUE(search);
        EXPECT_FALSE(search->isPlainText());
        EXPECT_EQ(foundAfterCalls(*search, logOf(text), 0), plain.match(subject).hasMatch())
            << pattern;
    }
}

// Long output is searched in pieces; where a piece ends must never look like the end of
// the text to "$", "\\b" or a lookahead.
TEST(OutputPatternSearchTest, PiecesOfLongOutputAgreeWithAWholeSearch) {
    std::string text;
    // Each of the 400 lines ends in "3000x" and a line feed, and the text ends in "last", so of
    // these patterns only "last$" and "ms\b" match the whole text; a piece cut after "3000" or
    // "ms" would wrongly satisfy "3000$" or "ms$".
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " ready in 30001 ms, port 3000x\n";
    text += "last";
    const char* patterns[] = {
        "ms$",        "3000$",    "port 3000\\b", "30001 ms,(?!)", "port 3000(?!x)",
        "\\d+ ms\\z", "ready\\Z", "last$",        "ms\\b",         "x$"};
    const QString subject = QString::fromStdString(text);
    for (const char* pattern : patterns) {
        const QRegularExpression whole(QString::fromUtf8(pattern),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        ASSERT_TRUE(whole.isValid()) << pattern;
        auto search = OutputPatternSearch::make(std::string(pattern));
        EXPECT_EQ(foundAfterCalls(*search, logOf(text), 0), whole.match(subject).hasMatch())
            << pattern;
    }
}

TEST(OutputPatternSearchTest, FindsAMatchThatArrivesInPieces) {
    auto search = OutputPatternSearch::make(std::string("server ready on port \\d{4}"));
    ProcessOutputLog log;
    // After the last piece the log ends in "port 300", three digits, so \d{4} fails until "0\n"
    // makes it 3000.
    const std::string pieces[] = {"booting\nserv", "er rea", "dy on port 30", "0"};
    for (const auto& piece : pieces) {
        log.append(piece);
        EXPECT_FALSE(search->isFoundIn(log, 0)) << piece;
    }
    log.append("0\n");
    EXPECT_TRUE(search->isFoundIn(log, 0));
}

TEST(OutputPatternSearchTest, LooksOnlyAfterTheOffset) {
    ProcessOutputLog log;
    log.append("ready\n");
    // The offset is the end of the first "ready", so that match is excluded; the later "Ready!"
    // still matches despite its case.
    const std::int64_t offset = log.endOffset();
    auto search = OutputPatternSearch::make(std::string("ready"));
    EXPECT_FALSE(search->isFoundIn(log, offset));
    log.append("still starting\n");
    EXPECT_FALSE(search->isFoundIn(log, offset));
    log.append("Ready!\n");
    EXPECT_TRUE(search->isFoundIn(log, offset));
}

TEST(OutputPatternSearchTest, AnInvalidExpressionIsPlainTextIgnoringCase) {
    // The unclosed group and class make the expression invalid, so the whole text, brackets
    // included, must appear in any case.
    auto search = OutputPatternSearch::make(std::string("(Listening [on"));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isPlainText());
    EXPECT_FALSE(search->isFoundIn(logOf("listening on"), 0));
    EXPECT_TRUE(search->isFoundIn(logOf("x (LISTENING [ON port"), 0));
}

// Each call must come back quickly, however badly the pattern backtracks, also when the
// pattern tries to raise the match limit itself.
TEST(OutputPatternSearchTest, CatastrophicPatternsOverLargeOutputStayBounded) {
    std::string output;
    // At least 256 KiB of runs of 25 a's, each followed by a "!": there is no "!!", no digit and
    // no other character, so every pattern fails after heavy backtracking; the second also tries
    // to raise the match limit from inside the pattern.
    while (output.size() < 256 * 1024)
        output += "aaaaaaaaaaaaaaaaaaaaaaaaa!";
    const ProcessOutputLog log = logOf(output);
    const char* patterns[] = {"(a|aa)*!!",  "(*LIMIT_MATCH=4000000000)(a|aa)*!!",
                              "(a+)+$b",    "^(a|a?)+$",
                              "(\\w*)*\\d", "((a*)*)*[^a!]"};
    for (const char* pattern : patterns) {
        auto search = OutputPatternSearch::make(std::string(pattern));
        ASSERT_TRUE(search);
        for (int call = 0; call < 5; ++call) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_FALSE(search->isFoundIn(log, 0)) << pattern;
            EXPECT_LT(timer.elapsed(), 5000) << pattern << " call " << call;
        }
    }
}

TEST(OutputPatternSearchTest, AMatchBeyondACostlyStretchIsStillFound) {
    // The expensive places come first; the match sits at the end.
    std::string output;
    // Forty stretches of 20 a's and a "!" come before the only "!!", and up to 200 calls are
    // allowed to get past them.
    for (int i = 0; i < 40; ++i)
        output += "aaaaaaaaaaaaaaaaaaaa!";
    output += "aa!!";
    auto search = OutputPatternSearch::make(std::string("(a|aa)*!!"));
    EXPECT_TRUE(foundAfterCalls(*search, logOf(output), 0, 200));
}

} // namespace
} // namespace ploverkit
