#pragma once

#include <QString>

namespace ploverkit {

// A project's name as tabs, menus and the header show it: the folder's last path component.
QString projectDisplayName(const QString& folderPath);

// `path` with the user's home folder written as "~".
QString pathWithTilde(const QString& path, const QString& home);

// Text from outside as a menu item's title: shown literally (no "&" mnemonic) and, when
// very long, shortened in the middle so the menu stays on screen.
QString shortLiteralMenuTitle(const QString& text);

// Text from outside as a tooltip that is always shown literally, never as markup.
QString literalToolTip(const QString& text);

} // namespace ploverkit
