#pragma once

#include <QPoint>

class QMenu;
class QWidget;

namespace ploverkit {

// Where a control's menu opened from the keyboard goes: just below the control, `inset` in
// from its left edge (there is no pointer to open it at).
QPoint menuPointBelow(const QWidget& control, int inset = 0);

// Pops `menu` up at `global` without a nested event loop. Opened from the keyboard, its
// first enabled item is highlighted, so Return and the arrow keys act on the menu at once,
// as a desktop's menus opened from the keyboard do.
void popUpMenu(QMenu& menu, const QPoint& global, bool fromKeyboard);

// Highlights the first enabled item of an open `menu` (one that a button pops up itself).
void highlightFirstItem(QMenu& menu);

} // namespace ploverkit
