#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/PromptDetector.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ploverkit::PromptDetector;

using ploverkit::test::waitUntil;

namespace {

bool looksLikePrompt(const std::string& utf8) {
    return PromptDetector::looksLikeInputPrompt(
        QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

struct Result {
    std::uint64_t generation;
    bool looksLikePrompt;
    bool onMainThread;
};

// A detector whose results are recorded in order.
struct RecordingDetector {
    std::shared_ptr<std::vector<Result>> results = std::make_shared<std::vector<Result>>();
    std::unique_ptr<PromptDetector> detector = std::make_unique<PromptDetector>(
        [results = results](std::uint64_t generation, bool looksLikePrompt) {
            results->push_back(
                {generation, looksLikePrompt,
                 QThread::currentThread() == QCoreApplication::instance()->thread()});
        });

    std::optional<Result> waitForResult(std::uint64_t generation, bool looksLikePrompt) {
        std::optional<Result> found;
        waitUntil([&] {
            for (const Result& result : *results) {
                if (result.generation == generation && result.looksLikePrompt == looksLikePrompt)
                    found = result;
            }
            return found.has_value();
        });
        return found;
    }

    // Hands over output of a later generation and waits for its result. The worker takes
    // output in order and its results reach the main thread in order, so by then every
    // result of the output before has arrived, and none of an earlier generation follows.
    bool drain(std::uint64_t laterGeneration) {
        detector->beginGeneration(laterGeneration);
        detector->appendOutput("drained\r\n");
        return waitForResult(laterGeneration, false).has_value();
    }

    std::vector<Result> resultsOf(std::uint64_t generation) const {
        std::vector<Result> found;
        for (const Result& result : *results)
            if (result.generation == generation)
                found.push_back(result);
        return found;
    }
};

} // namespace

TEST(PromptDetection, PromptsAreRecognised) {
    const std::vector<std::string> prompts = {
        "Continue? [Y/n] ",
        "Password: ",
        "Enter passphrase:   ",
        "Press ENTER to continue\r\nstill starting\r\nmore output\r\n",
        "\x1B[32m?\x1B[39m \x1B[1mProject name:\x1B[22m \x1B[2m(my-app)\x1B[22m ",
        "name (y/N)\r\n\r\n\n",
        "\x1B]0;npm\x07Username: ",
        "Use arrow keys, SPACE TO TOGGLE",
        "Total download size: 3 M\nIs this ok? [y/N]: ",
        "? Select packages to update \xE2\x80\xBA",
        "git repository: ",
        "Proceed (n/y)",
    };
    for (const std::string& text : prompts)
        EXPECT_TRUE(looksLikePrompt(text)) << text;
}

TEST(PromptDetection, OrdinaryOutputIsNotAPrompt) {
    const std::vector<std::string> outputs = {
        "",
        "\r\n\r\n",
        "Continue (y) ",
        "Password:\nstarting...\n",
        "compiled successfully in 120 ms\r\n",
        "\x1B[31mError\x1B[0m: press the button?\n  at main.js:3",
        "what? no\n",
        // The phrase has left the last 4,096 characters.
        "press enter\n" + std::string(5'000, 'x') + "\n",
    };
    for (const std::string& text : outputs)
        EXPECT_FALSE(looksLikePrompt(text)) << text;
}

TEST(PromptDetection, WindowCountsCharactersNotCodeUnits) {
    // 3,000 letters with a combining accent are 6,000 UTF-16 units but 3,000 characters,
    // so the phrase before them is still inside the last 4,096 characters.
    std::string text = "press return\n";
    for (int index = 0; index < 3'000; ++index)
        text += "e\xCC\x81";
    EXPECT_TRUE(looksLikePrompt(text));
    for (int index = 0; index < 1'200; ++index)
        text += "e\xCC\x81";
    EXPECT_FALSE(looksLikePrompt(text));
}

TEST(PromptDetectorPipeline, ResultReachesTheMainThreadWithItsGeneration) {
    RecordingDetector recording;
    recording.detector->beginGeneration(7);
    recording.detector->appendOutput("Password: ");
    const std::optional<Result> first = recording.waitForResult(7, true);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->onMainThread);

    // After a reset the old text is gone and results carry the new generation.
    recording.detector->beginGeneration(8);
    recording.detector->appendOutput("building...\r\n");
    ASSERT_TRUE(recording.waitForResult(8, false).has_value());

    // A character split between chunks is decoded once complete.
    recording.detector->appendOutput("\x1B[36m?\x1B[0m Caf\xC3");
    recording.detector->appendOutput("\xA9 name:");
    ASSERT_TRUE(recording.waitForResult(8, true).has_value());
}

// However the worker happens to collect them, a reset drops exactly the output handed over
// before it.
TEST(PromptDetectorPipeline, ResetsKeepTheirPlaceAmongTheChunks) {
    RecordingDetector recording;
    recording.detector->appendOutput("Password: ");
    recording.detector->beginGeneration(2);
    recording.detector->appendOutput("compiled\r\n");
    ASSERT_TRUE(recording.waitForResult(2, false).has_value());

    recording.detector->appendOutput("compiled\r\n");
    recording.detector->beginGeneration(3);
    recording.detector->appendOutput("Password: ");
    ASSERT_TRUE(recording.waitForResult(3, true).has_value());
    ASSERT_TRUE(recording.drain(4));
    for (const Result& result : recording.resultsOf(2))
        EXPECT_FALSE(result.looksLikePrompt) << "the password prompt came before the reset";
}

TEST(PromptDetectorPipeline, ChecksAreThrottledAndSeeTheNewestText) {
    RecordingDetector recording;
    recording.detector->beginGeneration(1);
    const auto started = std::chrono::steady_clock::now();
    for (int index = 0; index < 40; ++index) {
        recording.detector->appendOutput("line " + std::to_string(index) + "\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    recording.detector->appendOutput("Password: ");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(recording.waitForResult(1, true).has_value());
    ASSERT_TRUE(recording.drain(2));

    // At most one check per 33 ms, plus the first one, which runs at once, and some slack for
    // a worker that picked the chunks up late. Without the throttle there would be about 40.
    const auto allowed =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 33 + 4;
    const std::vector<Result> checks = recording.resultsOf(1);
    EXPECT_LE(std::int64_t(checks.size()), allowed);
    ASSERT_GE(checks.size(), 1u);
    EXPECT_TRUE(checks.back().looksLikePrompt) << "the last check saw the last chunk";
}

TEST(PromptDetectorPipeline, LongOutputIsCappedAndStillChecked) {
    RecordingDetector recording;
    recording.detector->beginGeneration(2);
    std::string noise;
    for (int index = 0; index < 12'000; ++index)
        noise += "\xC3\xA9";
    recording.detector->appendOutput(noise);
    recording.detector->appendOutput("\r\nOK to proceed? (y/n) ");
    EXPECT_TRUE(recording.waitForResult(2, true).has_value());
}

TEST(PromptDetectorPipeline, APromptAfterALongBurstIsSeen) {
    // Of a long backlog only the end is examined; it is cut where a character starts, a
    // character held back from before is dropped, and the one cut at the chunk's end is
    // held for the next chunk, whether or not a check ran between the pieces.
    constexpr std::size_t kCut = 2 * PromptDetector::kExaminedTailBytes;
    for (const std::size_t size :
         {std::size_t(20'011), std::size_t(70'011), kCut + 11, kCut + 12, kCut + 13}) {
        SCOPED_TRACE(size);
        const std::string end = "\xC3\xA9Password:\xC2";
        const std::size_t fill = size - end.size();
        std::string burst(fill % 3, 'a');
        for (std::size_t index = 0; index < fill / 3; ++index)
            burst += "\xE4\xB8\xAD";
        burst += end;
        ASSERT_EQ(burst.size(), size);
        RecordingDetector recording;
        recording.detector->beginGeneration(3);
        if (size > PromptDetector::kExaminedTailBytes)
            recording.detector->appendOutput("\xE4\xB8"); // completed by the part dropped
        recording.detector->appendOutput(burst);
        recording.detector->appendOutput("\xA0");
        EXPECT_TRUE(recording.waitForResult(3, true).has_value());
        ASSERT_TRUE(recording.drain(4));
        const std::vector<Result> checks = recording.resultsOf(3);
        ASSERT_FALSE(checks.empty());
        EXPECT_TRUE(checks.back().looksLikePrompt) << "the last check saw the whole end";
    }
}

TEST(PromptDetectorPipeline, NoResultAfterTheDetectorIsGone) {
    RecordingDetector recording;
    recording.detector->appendOutput("Password: ");
    QElapsedTimer timer;
    timer.start();
    recording.detector.reset();
    EXPECT_LT(timer.elapsed(), 5'000);
    // The worker has ended with the detector; whatever it handed to the main thread comes
    // before this.
    bool delivered = false;
    ploverkit::postToMainQueue([&] { delivered = true; });
    ASSERT_TRUE(waitUntil([&] { return delivered; }));
    EXPECT_TRUE(recording.results->empty());
}
