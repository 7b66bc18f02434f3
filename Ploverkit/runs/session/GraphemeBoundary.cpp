#include "Ploverkit/runs/session/GraphemeBoundary.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace ploverkit {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t forwardToCharacterStart(std::string_view text, std::size_t position) {
    while (position < text.size() && isContinuationByte(text[position]))
        ++position;
    return position;
}

// UTF-16 code units of valid UTF-8: one per character, two for the four-byte ones.
qsizetype utf16Length(std::string_view utf8) {
    qsizetype units = 0;
    for (const char byte : utf8) {
        const auto value = static_cast<unsigned char>(byte);
        if (!isContinuationByte(byte))
            ++units;
        if (value >= 0xF0)
            ++units;
    }
    return units;
}

std::size_t utf8LengthOfUtf16Prefix(QStringView text, qsizetype units) {
    std::size_t bytes = 0;
    for (qsizetype index = 0; index < units; ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && index + 1 < units) {
            bytes += 4;
            ++index;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace

std::size_t nextGraphemeBoundary(std::string_view text, std::size_t position) {
    if (position == 0)
        return 0;
    position = forwardToCharacterStart(text, position);
    if (position >= text.size())
        return text.size();

    const auto before = static_cast<unsigned char>(text[position - 1]);
    const auto at = static_cast<unsigned char>(text[position]);
    // Two ASCII characters are always separate clusters, except CR LF; a line feed always
    // ends a cluster.
    if (before < 0x80 && at < 0x80 && !(before == '\r' && at == '\n'))
        return position;
    if (before == '\n')
        return position;

    std::size_t reach = 256;
    for (;;) {
        std::size_t start = position > reach ? position - reach : 0;
        const std::size_t lineFeedBefore = text.substr(start, position - start).rfind('\n');
        if (lineFeedBefore != std::string_view::npos)
            start += lineFeedBefore + 1;
        else
            start = forwardToCharacterStart(text, start);

        std::size_t end = forwardToCharacterStart(text, std::min(text.size(), position + reach));
        bool endIsBoundary = end == text.size();
        const std::size_t lineFeedAfter = text.substr(0, end).find('\n', position);
        if (lineFeedAfter != std::string_view::npos) {
            end = lineFeedAfter + 1;
            endIsBoundary = true;
        }

        const std::string_view window = text.substr(start, end - start);
        const QString windowText = QString::fromUtf8(window.data(), qsizetype(window.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, windowText);
        finder.setPosition(utf16Length(text.substr(start, position - start)));
        if (finder.isAtBoundary())
            return position;
        const qsizetype next = finder.toNextBoundary();
        if (next >= 0 && (next < windowText.size() || endIsBoundary))
            return start + utf8LengthOfUtf16Prefix(windowText, next);
        reach *= 4;
    }
}

qsizetype startOfLastGraphemeClusters(QStringView text, qsizetype count) {
    if (count <= 0)
        return text.size();
    if (text.size() <= count)
        return 0;
    // A cluster never goes on past a line feed, so a piece of the text that starts right
    // after one has the same boundaries as the whole text: only enough of its end to hold
    // `count` clusters is segmented, not all of it.
    qsizetype wanted = count + count / 4 + 64;
    for (;;) {
        qsizetype start = text.size() > wanted ? text.size() - wanted : 0;
        while (start > 0 && text[start - 1] != u'\n')
            --start;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(start).toString());
        finder.toEnd();
        qsizetype position = text.size() - start;
        qsizetype found = 0;
        for (; found < count; ++found) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < 0)
                break;
            position = previous;
        }
        if (found == count)
            return start + position;
        if (start == 0)
            return 0;
        wanted *= 2; // the piece held fewer clusters than asked for
    }
}

} // namespace ploverkit
