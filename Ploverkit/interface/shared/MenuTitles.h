#pragma once

#include <QString>

namespace ploverkit {

// `text` shown literally as a menu item's title: an ampersand in a folder's name is not a
// keyboard mnemonic.
QString literalMenuTitle(const QString& text);

} // namespace ploverkit
