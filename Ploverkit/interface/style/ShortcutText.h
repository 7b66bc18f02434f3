#pragma once

#include <QKeySequence>
#include <QString>

namespace ploverkit {

// A shortcut written as the menus write it ("Ctrl+`"), so tooltips and menus agree.
QString shortcutText(const QKeySequence& shortcut);

// A control's tooltip with its shortcut in parentheses: "Show Terminal (Ctrl+`)".
QString withShortcut(const QString& title, const QKeySequence& shortcut);

} // namespace ploverkit
