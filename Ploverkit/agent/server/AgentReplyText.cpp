/*
 * Shapes terminal output and agent input for the wire. The output tail is built by walking back
 * over line breaks to find where the last N lines start, rejoining them with LF without trailing
 * spaces, and cutting the UTF-8 result to the byte limit. Input bytes are the request's text with
 * its line ends made CR, followed by each named key's bytes. The wait length and reported seconds
 * are clamped and rounded here.
 */
#include "Ploverkit/agent/server/AgentReplyText.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>

namespace ploverkit {

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
}

// Where the last `count` lines of `text` begin.
qsizetype startOfLastLines(QStringView text, std::int64_t count) {
    // Starts at 1 because text with no break is one line. For "a\nb\nc" with count 2, the scan
    // reaches the LF at index 3 (lines becomes 2), then the LF at index 1, and returns 2, leaving
    // "b\nc".
    std::int64_t lines = 1;
    for (qsizetype i = text.size(); i > 0; --i) {
        const char16_t c = text[i - 1].unicode();
        if (!isLineBreak(c))
            continue;
        // A CR LF pair is one break: its LF was counted already.
        if (c == u'\r' && i < text.size() && text[i].unicode() == u'\n')
            continue;
        // A trailing break counts too: "a\n" with count 1 returns the position after the LF, so
        // the tail is the empty last line.
        if (lines == count)
            return i;
        ++lines;
    }
    // When the text has no more than `count` lines, the whole text is the tail.
    return 0;
}

QStringView withoutTrailingSpaces(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == u' ')
        --end;
    return line.first(end);
}

} // namespace

std::string outputTail(QStringView text, std::int64_t lineCount) {
    const std::int64_t count = std::clamp<std::int64_t>(lineCount, 1, kOutputTailMaxLines);
    const QStringView tail = text.sliced(startOfLastLines(text, count));

    QString joined;
    joined.reserve(tail.size());
    qsizetype lineStart = 0;
    // Running i up to tail.size() lets the last line, which has no break after it, be emitted as
    // well.
    for (qsizetype i = 0; i <= tail.size(); ++i) {
        if (i < tail.size() && !isLineBreak(tail[i].unicode()))
            continue;
        if (lineStart > 0)
            joined += u'\n';
        joined += withoutTrailingSpaces(tail.sliced(lineStart, i - lineStart));
        // Skips the LF of a CR LF pair, so the pair ends one line instead of making an empty line
        // after it.
        if (i + 1 < tail.size() && tail[i] == u'\r' && tail[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }

    const QByteArray bytes = joined.toUtf8();
    if (std::size_t(bytes.size()) <= kOutputTailMaxBytes)
        return bytes.toStdString();
    // Decoding again turns the bytes of a character cut at the front into U+FFFD.
    const QByteArray last = bytes.last(qsizetype(kOutputTailMaxBytes));
    return QString::fromUtf8(last).toStdString();
}

Expected<QByteArray, AgentError> agentInputBytes(const AgentRequest& request) {
    QByteArray bytes;
    if (request.text) {
        std::string text;
        text.reserve(request.text->size());
        for (std::size_t i = 0; i < request.text->size(); ++i) {
            const char c = (*request.text)[i];
            // "a\r\nb\n" becomes "a\rb\r". A lone CR is copied unchanged.
            if (c == '\r' && i + 1 < request.text->size() && (*request.text)[i + 1] == '\n')
                continue; // the LF that follows becomes the one CR
            text += c == '\n' ? '\r' : c;
        }
        bytes += QByteArray::fromStdString(text);
    }
    if (request.keys) {
        const auto& table = namedKeyBytes();
        for (const std::string& name : *request.keys) {
            // Lower-cases through QString, so the lookup ignores case beyond ASCII too.
            const std::string lowered = QString::fromStdString(name).toLower().toStdString();
            const auto found = table.find(lowered);
            if (found == table.end())
                return unexpected(AgentError::unknownKey(QString::fromStdString(name)));
            bytes += QByteArray::fromStdString(found->second);
        }
    }
    // Both an absent and an empty text with no keys end here.
    if (bytes.isEmpty())
        return unexpected(AgentError::nothingToType());
    return bytes;
}

double effectiveWaitSeconds(std::optional<double> requested, double defaultSeconds) {
    // NaN and infinities take the default, and a negative request becomes 0.
    if (!requested || !std::isfinite(*requested))
        return defaultSeconds;
    return std::clamp(*requested, 0.0, double(kLongestWaitSeconds));
}

double roundedToTenths(double seconds) {
    // 1.25 gives 12.5, std::round makes that 13, and the result is 1.3.
    return std::round(seconds * 10) / 10;
}

} // namespace ploverkit
