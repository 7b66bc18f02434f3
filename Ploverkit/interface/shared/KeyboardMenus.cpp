/*
 * Keyboard menu helpers: a point below a control, a non-blocking popup, and highlighting the first
 * enabled, visible, non-separator item.
 */
#include "Ploverkit/interface/shared/KeyboardMenus.h"

#include <QMenu>
#include <QWidget>

namespace ploverkit {

QPoint menuPointBelow(const QWidget& control, int inset) {
    // y is the control's height, so the menu's top edge meets the control's bottom.
    return control.mapToGlobal(QPoint(inset, control.height()));
}

void popUpMenu(QMenu& menu, const QPoint& global, bool fromKeyboard) {
    menu.popup(global);
    if (fromKeyboard)
        highlightFirstItem(menu);
}

void highlightFirstItem(QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->isEnabled() && action->isVisible() && !action->isSeparator()) {
            menu.setActiveAction(action);
            return;
        }
}

} // namespace ploverkit
