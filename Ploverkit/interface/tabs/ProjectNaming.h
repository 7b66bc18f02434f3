#pragma once

#include <QString>

namespace ploverkit {

// A project's name as tabs, menus and the header show it: the folder's last path component.
QString projectDisplayName(const QString& folderPath);

// `path` with the user's home folder written as "~".
QString pathWithTilde(const QString& path, const QString& home);

// Text from outside as a menu item's title: "&" shown as itself rather than taken as a
// mnemonic, and a very long text shortened in the middle.
QString literalMenuTitle(const QString& text);

// Text from outside as a tooltip that is always shown literally, never as markup.
QString literalToolTip(const QString& text);

} // namespace ploverkit
