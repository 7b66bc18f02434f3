/*
 * Helpers for menu text: ampersand escaping, and a path's last component with trailing slashes
 * ignored.
 */
#include "Ploverkit/interface/menus/MenuTitles.h"

#include <QFileInfo>

namespace ploverkit {

QString literalMenuTitle(const QString& text) {
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&&"));
    return escaped;
}

QString folderName(const QString& path) {
    QString trimmed = path;
    // Example: /a/b// gives /a/b, so b.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

} // namespace ploverkit
