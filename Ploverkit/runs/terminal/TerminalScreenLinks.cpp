/*
 * Finds the web or file link that covers a given cell. linkAcross joins the cells of one or more
 * lines into a single string and keeps, for each UTF-16 unit, the cell it came from. It matches
 * http, https and file URLs in that string, trims trailing punctuation, and checks the result with
 * isOpenableLink. linkAt runs the same search over a single line.
 */
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QRegularExpression>

namespace ploverkit {

// A file URL needs a non-empty path, and an http or https URL needs a host; any other scheme is
// refused.
bool TerminalScreen::isOpenableLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("file"))
        return !url.path().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

std::optional<QUrl> TerminalScreen::linkAt(const TerminalLine& line, int column) {
    const auto span = linkAcross({line}, 0, column);
    if (!span)
        return std::nullopt;
    return span->url;
}

std::optional<TerminalScreen::LinkSpan>
TerminalScreen::linkAcross(const std::vector<TerminalLine>& lines, int line, int column) {
    if (line < 0 || static_cast<std::size_t>(line) >= lines.size() || column < 0 ||
        static_cast<std::size_t>(column) >= lines[static_cast<std::size_t>(line)].cells.size())
        return std::nullopt;
    // The lines as one text, remembering the cell of each UTF-16 unit and where the cell
    // asked about starts.
    struct Place {
        int line;
        int column;
    };
    QString text;
    std::vector<Place> places;
    qsizetype position = -1;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const TerminalLine& current = lines[index];
        for (std::size_t cellIndex = 0; cellIndex < current.cells.size(); ++cellIndex) {
            const TerminalCell& cell = current.cells[cellIndex];
            const Place place{static_cast<int>(index), static_cast<int>(cellIndex)};
            if (place.line == line && place.column == column)
                position = text.size();
            if (cell.width == 0)
                continue;
            // An empty cell becomes one space, which ends a match and keeps the text aligned with
            // places.
            if (cell.charCount == 0) {
                text += u' ';
                places.push_back(place);
            }
            for (const char32_t codePoint : current.cellText(cell)) {
                const QString unit = QString::fromUcs4(&codePoint, 1);
                text += unit;
                // A code point outside the BMP gives two UTF-16 units, and both map to the same
                // cell.
                places.insert(places.end(), static_cast<std::size_t>(unit.size()), place);
            }
        }
    }
    // The right half of a wide character as the last cell points past the text: it
    // counts as that character.
    if (position < 0 || position >= text.size())
        position = std::max<qsizetype>(0, std::min(position, text.size() - 1));
    static const QRegularExpression pattern(QStringLiteral("(?:https?|file)://[^\\s<>\"'`]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString candidate = match.captured();
        // Sentence punctuation and an unmatched closing bracket end the link.
        while (!candidate.isEmpty()) {
            const QChar last = candidate.back();
            const bool unmatched =
                (last == u')' && candidate.count(u'(') < candidate.count(u')')) ||
                (last == u']' && candidate.count(u'[') < candidate.count(u']'));
            if (QStringView(u".,;:!?").contains(last) || unmatched)
                candidate.chop(1);
            else
                break;
        }
        const qsizetype start = match.capturedStart();
        // A match counts only when the trimmed text covers the asked position; trimmed characters
        // are not part of the link.
        if (candidate.isEmpty() || position < start || position >= start + candidate.size())
            continue;
        const QUrl url(candidate, QUrl::StrictMode);
        // The first covering match decides: if it cannot be opened, the search ends with no link
        // and later matches are not tried.
        if (!isOpenableLink(url))
            return std::nullopt;
        const Place first = places[static_cast<std::size_t>(start)];
        const Place last = places[static_cast<std::size_t>(start + candidate.size() - 1)];
        const TerminalCell& lastCell =
            lines[static_cast<std::size_t>(last.line)].cells[static_cast<std::size_t>(last.column)];
        // The end column is exclusive and is advanced by the last cell's width, so a wide final
        // character covers both of its cells.
        return LinkSpan{url, first.line, first.column, last.line,
                        last.column + std::max<int>(1, lastCell.width)};
    }
    return std::nullopt;
}

} // namespace ploverkit
