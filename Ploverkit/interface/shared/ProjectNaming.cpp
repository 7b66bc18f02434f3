/*
 * Turns folder paths and text from outside into what menus, tooltips and headers show, so that an
 * ampersand or markup in that text never takes effect.
 */
#include "Ploverkit/interface/shared/ProjectNaming.h"

#include "Ploverkit/interface/shared/MenuTitles.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QTextDocument>

namespace ploverkit {

namespace {
// Wide enough for any sensible folder name, narrow enough to keep a menu on screen.
constexpr int kMenuTitleWidth = 420;
} // namespace

QString projectDisplayName(const QString& folderPath) {
    return folderName(folderPath);
}

QString pathWithTilde(const QString& path, const QString& home) {
    // Trailing slashes are trimmed from home, keeping a lone "/". An empty or root home would
    // prefix every path, so the path then comes back unchanged.
    QString base = home;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    // Example: home "/home/a/" and path "/home/a/src" give "~/src". "/home/ab" is returned as is,
    // because the prefix has to end at a slash.
    if (path.startsWith(base + u'/'))
        return u'~' + path.mid(base.size());
    return path;
}

QString shortLiteralMenuTitle(const QString& text) {
    const QFontMetrics metrics(QApplication::font("QMenu"));
    // Elided in the middle to 420 pixels in the menu font first, then passed through isolatedText
    // and literalMenuTitle, so the ellipsis becomes part of the literal title.
    return literalMenuTitle(
        isolatedText(metrics.elidedText(text, Qt::ElideMiddle, kMenuTitleWidth)));
}

QString literalToolTip(const QString& text) {
    // Text that Qt would not take as rich text goes through as it is. Other text is escaped and
    // wrapped in a paragraph that keeps its spaces and line breaks.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace ploverkit
