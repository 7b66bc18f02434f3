#pragma once

#include "Ploverkit/runs/session/SerialWorkQueue.h"

#include <QStringView>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace ploverkit {

// Watches a run's recent output for signs that the program waits for the user: a y/n
// question, a password or form field, an interactive selection list.
//
// Used from the main thread. The text is collected and examined on a serial queue of its
// own, off the main thread, at most once per 33 ms however fast output arrives; each
// result comes back to the main thread, through the main queue, with the generation that
// the examined text belongs to, so that the owner can drop results computed from text
// older than its latest input, stop request, launch or exit. Results are never delivered
// once the detector is destroyed.
class PromptDetector {
public:
    // Called on the main thread with the generation given to the latest `beginGeneration`
    // before the examined text was collected, and whether that text looks like a prompt.
    using ResultHandler = std::function<void(std::uint64_t generation, bool looksLikePrompt)>;

    static constexpr std::chrono::nanoseconds kThrottleInterval{33'000'000};
    // When the collected text exceeds this many UTF-8 bytes, only its last
    // `kKeptCharacters` characters are kept.
    static constexpr std::size_t kTextLimitBytes = 16'384;
    static constexpr qsizetype kKeptCharacters = 8'192;
    // The detector looks at the last this many characters of the text without escapes.
    static constexpr qsizetype kWindowCharacters = 4'096;

    explicit PromptDetector(ResultHandler onResult);
    ~PromptDetector();

    PromptDetector(const PromptDetector&) = delete;
    PromptDetector& operator=(const PromptDetector&) = delete;

    // Of a longer stretch of output handed over before a check collects it, only the end
    // is examined: it holds far more than the text kept.
    static constexpr std::size_t kExaminedTailBytes = 65'536;

    // Hands a chunk of raw output (as shown on the screen) to the queue and, throttled,
    // schedules a check, which collects every chunk handed over until it runs.
    void appendOutput(std::string_view bytes);

    // A reset, in order with the output: the text collected so far is dropped and later
    // results carry `generation`.
    void beginGeneration(std::uint64_t generation);

    // Drops the bytes held back for an incomplete character (a new launch), along with the
    // output not yet collected.
    void discardUndecodedBytes();

    // Whether `text` (raw output, escape sequences included) ends like an input prompt.
    static bool looksLikeInputPrompt(QStringView text);

private:
    struct Handoff;
    struct Pipeline;

    std::shared_ptr<ResultHandler> resultHandler_;
    std::shared_ptr<Handoff> handoff_;
    std::shared_ptr<Pipeline> pipeline_;
    // Declared last so that it stops, and no item runs any more, before the rest goes.
    SerialWorkQueue queue_;
};

} // namespace ploverkit
