#pragma once

#include <QString>

namespace ploverkit {

// `text` shown literally as a menu item's title: an ampersand in a folder's name is not a
// keyboard mnemonic.
QString literalMenuTitle(const QString& text);

// The last path component of `path` (a folder's name), unchanged.
QString folderName(const QString& path);

} // namespace ploverkit
