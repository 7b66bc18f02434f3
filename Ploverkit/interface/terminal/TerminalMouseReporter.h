#pragma once

#include <Qt>

namespace ploverkit {

class TerminalScreen;

// Gives the mouse to the program when it asks for it (modes 1000, 1002, 1003): presses,
// releases, drags, moves and the wheel become reports that libvterm encodes as the
// program chose. Shift held keeps a press for the view's own selection, as in xterm. The
// wheel on the alternate screen of a program that does not track the mouse (less, man)
// types arrow keys instead, one a line, as xterm's alternate-scroll mode does. Rows and
// columns are the live screen's.
class TerminalMouseReporter {
public:
    static constexpr int kLinesPerNotch = 3;

    explicit TerminalMouseReporter(TerminalScreen& screen)
        : screen_(screen) {}

    // Whether a press with `modifiers` goes to the program.
    bool takesPress(Qt::KeyboardModifiers modifiers) const;
    void press(Qt::MouseButton button, int row, int column, Qt::KeyboardModifiers modifiers);
    // False when the button's press did not go to the program, so the release is the
    // view's.
    bool release(Qt::MouseButton button, int row, int column, Qt::KeyboardModifiers modifiers);
    // The pointer moved; false when the program does not take the mouse now.
    bool move(int row, int column, Qt::KeyboardModifiers modifiers);
    // The wheel turned `lines` lines up (positive) or down, three to a notch; false when
    // the view should scroll its scroll-back instead.
    bool wheel(int lines, int row, int column, Qt::KeyboardModifiers modifiers);
    // Buttons whose press went to the program and that are still down.
    bool isHoldingButtons() const { return heldButtons_ != 0; }

private:
    TerminalScreen& screen_;
    int heldButtons_ = 0;    // bit 1 << n for button n
    int wheelRemainder_ = 0; // lines toward the next reported notch
};

} // namespace ploverkit
