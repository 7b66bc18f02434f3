#include "Ploverkit/runs/session/PromptDetector.h"

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/runs/session/GraphemeBoundary.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace ploverkit {

namespace {

// The hand-off buffers keep at most this much storage between bursts.
constexpr std::size_t kRetainedBufferBytes = 16'384;

std::uint64_t uptimeNanoseconds() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

std::size_t utf8Length(QStringView text) {
    std::size_t bytes = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && index + 1 < text.size() &&
                   QChar::isLowSurrogate(text[index + 1].unicode())) {
            bytes += 4;
            ++index;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

bool isNewline(QChar character) {
    switch (character.unicode()) {
    case 0x0A:   // line feed
    case 0x0B:   // vertical tab
    case 0x0C:   // form feed
    case 0x0D:   // carriage return
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// The last non-empty piece of `text` between newline characters (empty when none).
QStringView lastNonEmptyLine(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && isNewline(text[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && !isNewline(text[start - 1]))
        --start;
    return text.sliced(start, end - start);
}

// Terminal escape sequences: CSI sequences, and OSC strings ended by BEL or ST.
const QRegularExpression& escapeSequencePattern() {
    // Each thread keeps its own compiled copy: worker threads of several runs match at the
    // same time.
    thread_local const QRegularExpression pattern(
        QStringLiteral(R"(\x{1B}(?:\[[0-?]*[ -/]*[@-~]|\][^\x{07}]*(?:\x{07}|\x{1B}\\)))"));
    return pattern;
}

const QRegularExpression& yesNoPattern() {
    thread_local const QRegularExpression pattern(QStringLiteral(R"([\[(][yn]/[yn][\])]\s*$)"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

constexpr std::array<std::u16string_view, 6> kPromptPhrases = {
    u"space to toggle", u"enter to confirm",          u"press enter",
    u"press return",    u"select packages to update", u"is this ok?",
};

constexpr std::array<std::u16string_view, 7> kPromptLineEndings = {
    u"password:",    u"passphrase:",   u"username:",       u"package name:",
    u"entry point:", u"test command:", u"git repository:",
};

} // namespace

// What the main thread hands to the output queue: the newest output not yet collected and
// the resets asked for since, under one lock. Appending costs no allocation once the buffer
// has grown, and wakes the queue at most once per check.
struct PromptDetector::Handoff {
    Mutex mutex;
    std::string bytes PLOVERKIT_GUARDED_BY(mutex);
    // bytes[0, resetOffset) came before the latest reset and only advance the decoder's
    // carry.
    std::size_t resetOffset PLOVERKIT_GUARDED_BY(mutex) = 0;
    std::optional<std::uint64_t> resetGeneration PLOVERKIT_GUARDED_BY(mutex);
    bool discardCarry PLOVERKIT_GUARDED_BY(mutex) = false;
    // The front of bytes was cut off: the text collected before and the carry go too.
    bool forgetEarlier PLOVERKIT_GUARDED_BY(mutex) = false;
    bool checkScheduled PLOVERKIT_GUARDED_BY(mutex) = false;
    std::uint64_t lastCheckNanoseconds PLOVERKIT_GUARDED_BY(mutex) = 0;
};

// The state of the output queue; only items on that queue touch it.
struct PromptDetector::Pipeline {
    std::weak_ptr<ResultHandler> resultHandler;

    Utf8CarryDecoder decoder;
    QString promptDetectionText;
    std::size_t promptDetectionTextUtf8Length = 0;
    std::uint64_t queuedPromptGeneration = 0;
    // Taken over from the hand-off (the two swap, so both keep their storage).
    std::string collected;

    void collect(Handoff& handoff);
    void appendDecoded(std::string_view bytes);
    void checkForPrompt();
};

void PromptDetector::Pipeline::collect(Handoff& handoff) {
    std::size_t resetOffset = 0;
    std::optional<std::uint64_t> resetGeneration;
    bool discardCarry = false;
    bool forgetEarlier = false;
    {
        MutexLock lock(handoff.mutex);
        collected.clear();
        collected.swap(handoff.bytes);
        std::swap(resetOffset, handoff.resetOffset);
        resetGeneration.swap(handoff.resetGeneration);
        std::swap(discardCarry, handoff.discardCarry);
        std::swap(forgetEarlier, handoff.forgetEarlier);
        handoff.checkScheduled = false;
        handoff.lastCheckNanoseconds = uptimeNanoseconds();
    }
    // A launch drops the carry before any of its own output.
    if (discardCarry || forgetEarlier)
        decoder.discardHeldBytes();
    if (forgetEarlier) {
        promptDetectionText.clear();
        promptDetectionTextUtf8Length = 0;
    }
    if (resetGeneration) {
        decoder.decode(std::string_view(collected).substr(0, resetOffset));
        promptDetectionText.clear();
        promptDetectionTextUtf8Length = 0;
        queuedPromptGeneration = *resetGeneration;
    }
    appendDecoded(std::string_view(collected).substr(resetGeneration ? resetOffset : 0));
    // A burst leaves no large buffer behind for the life of the run: growing again costs a
    // few allocations per check, not one per chunk.
    if (collected.capacity() > kRetainedBufferBytes)
        std::string().swap(collected);
}

void PromptDetector::Pipeline::appendDecoded(std::string_view bytes) {
    const std::string piece = decoder.decode(bytes);
    if (piece.empty())
        return;
    promptDetectionText.append(QString::fromUtf8(piece.data(), qsizetype(piece.size())));
    promptDetectionTextUtf8Length += piece.size();
    if (promptDetectionTextUtf8Length > kTextLimitBytes) {
        const qsizetype keptStart =
            startOfLastGraphemeClusters(promptDetectionText, kKeptCharacters);
        promptDetectionText.remove(0, keptStart);
        promptDetectionTextUtf8Length = utf8Length(promptDetectionText);
        // A large collection must not leave its storage to the run for good.
        if (promptDetectionText.capacity() > 2 * promptDetectionText.size())
            promptDetectionText.squeeze();
    }
}

void PromptDetector::Pipeline::checkForPrompt() {
    const bool looksLikePrompt = looksLikeInputPrompt(promptDetectionText);
    postToMainQueue(
        [handler = resultHandler, generation = queuedPromptGeneration, looksLikePrompt] {
            if (const auto onResult = handler.lock())
                (*onResult)(generation, looksLikePrompt);
        });
}

PromptDetector::PromptDetector(ResultHandler onResult)
    : resultHandler_(std::make_shared<ResultHandler>(std::move(onResult)))
    , handoff_(std::make_shared<Handoff>())
    , pipeline_(std::make_shared<Pipeline>()) {
    pipeline_->resultHandler = resultHandler_;
}

PromptDetector::~PromptDetector() = default;

void PromptDetector::appendOutput(std::string_view bytes) {
    if (bytes.empty())
        return;
    std::chrono::nanoseconds delay{0};
    {
        MutexLock lock(handoff_->mutex);
        std::string& pending = handoff_->bytes;
        pending.append(bytes);
        // A long backlog is examined by its end alone, cut where a character starts. What
        // was collected before, and a character held back from before, no longer adjoin
        // that end: they are forgotten, so a character split at the end is still held.
        if (pending.size() > 2 * kExaminedTailBytes) {
            std::size_t dropped = pending.size() - kExaminedTailBytes;
            for (int step = 0; step < 3 && dropped < pending.size() &&
                               (static_cast<unsigned char>(pending[dropped]) & 0xC0) == 0x80;
                 ++step)
                ++dropped;
            pending.erase(0, dropped);
            handoff_->resetOffset -= std::min(handoff_->resetOffset, dropped);
            handoff_->forgetEarlier = true;
        }
        // A check already due will collect these bytes too.
        if (handoff_->checkScheduled)
            return;
        handoff_->checkScheduled = true;
        const std::uint64_t now = uptimeNanoseconds();
        const std::uint64_t due =
            handoff_->lastCheckNanoseconds + std::uint64_t(kThrottleInterval.count());
        delay = std::chrono::nanoseconds(due > now ? std::int64_t(due - now) : 0);
    }
    queue_.postAfter(delay,
                     [pipeline = std::weak_ptr(pipeline_), handoff = std::weak_ptr(handoff_)] {
                         const auto target = pipeline.lock();
                         const auto source = handoff.lock();
                         if (!target || !source)
                             return;
                         target->collect(*source);
                         target->checkForPrompt();
                     });
}

void PromptDetector::beginGeneration(std::uint64_t generation) {
    MutexLock lock(handoff_->mutex);
    std::string& pending = handoff_->bytes;
    // Of the output before the reset only the end matters: the character it may leave
    // unfinished. Dropping the rest also frees what a run that has ended would keep.
    if (pending.size() > kMaxHeldUtf8Bytes) {
        pending.erase(0, pending.size() - kMaxHeldUtf8Bytes);
        if (pending.capacity() > kRetainedBufferBytes)
            pending.shrink_to_fit();
    }
    handoff_->resetOffset = pending.size();
    handoff_->resetGeneration = generation;
}

void PromptDetector::discardUndecodedBytes() {
    MutexLock lock(handoff_->mutex);
    // What came before is dropped along with the carry it would have left.
    handoff_->bytes.clear();
    handoff_->resetOffset = 0;
    handoff_->discardCarry = true;
}

bool PromptDetector::looksLikeInputPrompt(QStringView text) {
    // A failed match (a match limit reached) removes nothing, like no match at all.
    QString cleaned = text.toString();
    cleaned.remove(escapeSequencePattern());

    const qsizetype windowStart = startOfLastGraphemeClusters(cleaned, kWindowCharacters);
    const QString window = QStringView(cleaned).sliced(windowStart).toString().toLower();

    for (const std::u16string_view phrase : kPromptPhrases) {
        if (window.contains(QStringView(phrase)))
            return true;
    }

    const QString lastLine = lastNonEmptyLine(window).toString().trimmed();
    if (lastLine.isEmpty())
        return false;
    if (yesNoPattern().match(lastLine).hasMatch())
        return true;
    for (const std::u16string_view ending : kPromptLineEndings) {
        if (lastLine.endsWith(QStringView(ending)))
            return true;
    }
    return lastLine.startsWith(u'?');
}

} // namespace ploverkit
