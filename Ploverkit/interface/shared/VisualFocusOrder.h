#pragma once

#include <Qt>

class QWidget;

namespace ploverkit {

// The order in which Tab and Shift+Tab go through the controls of a window: the order they
// show in, not the order their widgets were made (rows, tabs and headers come and go). Each
// widget's children are taken top to bottom, and those that stand side by side (overlapping
// in height) left to right, a whole child before the next, so a column's controls come
// before the next column's.
//
// Gives the focus to the control after (or before) the focused one in that order, wrapping
// at the ends, and scrolls it into view; from a control that is gone from the screen it
// goes on from where that control was. False when `window` has no control to focus.
bool moveFocusInVisualOrder(QWidget& window, bool next, Qt::FocusReason reason);

} // namespace ploverkit
