#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <algorithm>
#include <vterm.h>

namespace ploverkit {

// libvterm keeps the pointer's cell and the buttons held, and writes the reports in the
// encoding the program chose; it reports only what the program's mode asks for.

void TerminalScreen::sendMouseMove(int row, int column, VTermModifier modifiers) {
    vterm_mouse_move(vt_.get(), std::clamp(row, 0, rows_ - 1), std::clamp(column, 0, columns_ - 1),
                     modifiers);
    finishOperation();
}

void TerminalScreen::sendMouseButton(int button, bool pressed, VTermModifier modifiers) {
    if (button < 1 || button > 5)
        return;
    vterm_mouse_button(vt_.get(), button, pressed, modifiers);
    finishOperation();
}

} // namespace ploverkit
