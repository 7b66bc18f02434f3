#pragma once

class QWidget;

namespace ploverkit {

// Puts a window in front of the others and gives it the focus: out of the minimized state,
// shown, raised and activated.
void bringToFront(QWidget& window);

} // namespace ploverkit
