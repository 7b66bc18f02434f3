#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QRegularExpression>

namespace ploverkit {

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
    if (column < 0 || static_cast<std::size_t>(column) >= line.cells.size())
        return std::nullopt;
    // The line as text, remembering where each cell starts in it.
    QString text;
    std::vector<qsizetype> cellAt;
    cellAt.reserve(line.cells.size());
    for (const TerminalCell& cell : line.cells) {
        cellAt.push_back(text.size());
        if (cell.width == 0)
            continue;
        if (cell.charCount == 0)
            text += u' ';
        for (const char32_t codePoint : line.cellText(cell))
            text += QStringView(QChar::fromUcs4(codePoint));
    }
    const qsizetype position = cellAt[static_cast<std::size_t>(column)];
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
        if (position < match.capturedStart() ||
            position >= match.capturedStart() + candidate.size())
            continue;
        const QUrl url(candidate, QUrl::StrictMode);
        if (isOpenableLink(url))
            return url;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ploverkit
