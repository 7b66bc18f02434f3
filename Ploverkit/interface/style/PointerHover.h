#pragma once

class QApplication;
class QWidget;

namespace ploverkit {

// Whether the real pointer is over `widget` now: it is shown, the pointer lies inside it and
// reaches it (nothing of another widget or window lies over it there), and no question of
// another window holds the pointer meanwhile.
bool isPointerOver(const QWidget& widget);

// From now on, whenever the last open menu of the application has closed, the widgets hear
// where the pointer really is: a leave for each that had the pointer and no longer has it,
// an enter for each under it now. An open menu holds the pointer: the widget it was opened
// from hears of no leave when the pointer moves onto the menu, nor the one under the item
// chosen of an enter when the menu closes, so hover would stay where it was. Installed once,
// on `application`.
void followPointerAfterMenus(QApplication& application);

} // namespace ploverkit
