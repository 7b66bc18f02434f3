#include "Ploverkit/runs/session/PromptDetector.h"

#include "Ploverkit/runs/session/GraphemeBoundary.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <QRegularExpression>
#include <QString>
#include <array>
#include <utility>

namespace ploverkit {

namespace {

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

// The state of the output queue; only items on that queue touch it.
struct PromptDetector::Pipeline {
    std::weak_ptr<ResultHandler> resultHandler;
    SerialWorkQueue* queue = nullptr;

    Utf8CarryDecoder decoder;
    QString promptDetectionText;
    std::size_t promptDetectionTextUtf8Length = 0;
    std::uint64_t queuedPromptGeneration = 0;
    bool isPublishScheduled = false;
    std::uint64_t lastPublishNanoseconds = 0;

    void updatePromptText(std::string_view chunk, const std::weak_ptr<Pipeline>& self);
    void forgetEarlierText() {
        decoder.discardHeldBytes();
        promptDetectionText.clear();
        promptDetectionTextUtf8Length = 0;
    }
    void schedulePromptCheck(const std::weak_ptr<Pipeline>& self);
    void checkForPrompt();
};

void PromptDetector::Pipeline::updatePromptText(std::string_view chunk,
                                                const std::weak_ptr<Pipeline>& self) {
    const std::string piece = decoder.decode(chunk);
    if (piece.empty())
        return;
    promptDetectionText.append(QString::fromUtf8(piece.data(), qsizetype(piece.size())));
    promptDetectionTextUtf8Length += piece.size();
    if (promptDetectionTextUtf8Length > kTextLimitBytes) {
        const qsizetype keptStart =
            startOfLastGraphemeClusters(promptDetectionText, kKeptCharacters);
        promptDetectionText.remove(0, keptStart);
        promptDetectionTextUtf8Length = utf8Length(promptDetectionText);
    }
    schedulePromptCheck(self);
}

void PromptDetector::Pipeline::schedulePromptCheck(const std::weak_ptr<Pipeline>& self) {
    // A pending check will read the newest text.
    if (isPublishScheduled)
        return;
    isPublishScheduled = true;
    const std::uint64_t now = uptimeNanoseconds();
    const std::uint64_t due = lastPublishNanoseconds + std::uint64_t(kThrottleInterval.count());
    const std::chrono::nanoseconds delay(due > now ? std::int64_t(due - now) : 0);
    queue->postAfter(delay, [self] {
        if (const auto pipeline = self.lock())
            pipeline->checkForPrompt();
    });
}

void PromptDetector::Pipeline::checkForPrompt() {
    isPublishScheduled = false;
    lastPublishNanoseconds = uptimeNanoseconds();
    const bool looksLikePrompt = looksLikeInputPrompt(promptDetectionText);
    postToMainQueue(
        [handler = resultHandler, generation = queuedPromptGeneration, looksLikePrompt] {
            if (const auto onResult = handler.lock())
                (*onResult)(generation, looksLikePrompt);
        });
}

PromptDetector::PromptDetector(ResultHandler onResult)
    : resultHandler_(std::make_shared<ResultHandler>(std::move(onResult)))
    , pipeline_(std::make_shared<Pipeline>()) {
    pipeline_->resultHandler = resultHandler_;
    pipeline_->queue = &queue_;
}

PromptDetector::~PromptDetector() = default;

void PromptDetector::appendOutput(std::string_view bytes) {
    if (bytes.empty())
        return;
    // A long burst is examined by its end alone, cut where a character starts. What was
    // collected before, and a character held back from before, no longer adjoin that end:
    // they are dropped, so the character cut at the end of this chunk is still held.
    bool cut = false;
    if (bytes.size() > kExaminedTailBytes) {
        std::size_t start = bytes.size() - kExaminedTailBytes;
        for (int step = 0; step < 3 && start < bytes.size() &&
                           (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80;
             ++step)
            ++start;
        bytes.remove_prefix(start);
        cut = true;
    }
    queue_.post([self = std::weak_ptr(pipeline_), chunk = std::string(bytes), cut] {
        if (const auto pipeline = self.lock()) {
            if (cut)
                pipeline->forgetEarlierText();
            pipeline->updatePromptText(chunk, self);
        }
    });
}

void PromptDetector::beginGeneration(std::uint64_t generation) {
    queue_.post([self = std::weak_ptr(pipeline_), generation] {
        if (const auto pipeline = self.lock()) {
            pipeline->promptDetectionText.clear();
            pipeline->promptDetectionTextUtf8Length = 0;
            pipeline->queuedPromptGeneration = generation;
        }
    });
}

void PromptDetector::discardUndecodedBytes() {
    queue_.post([self = std::weak_ptr(pipeline_)] {
        if (const auto pipeline = self.lock())
            pipeline->decoder.discardHeldBytes();
    });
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
