/*
 * Turns the view's mouse events into mouse input for the screen. Each report first moves the
 * screen's pointer to the cell and then sends the button, so libvterm encodes both the way the
 * program chose. heldButtons_ records presses that went to the program, so their drags and
 * releases still reach it after Shift is pressed or tracking stops. Wheel lines build up in
 * wheelRemainder_ until they make whole notches.
 */
#include "Ploverkit/interface/terminal/TerminalMouseReporter.h"

#include "Ploverkit/interface/terminal/TerminalKeys.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <cstdlib>

namespace ploverkit {

namespace {

// libvterm's button numbers: 1 left, 2 middle, 3 right.
int buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        // Any other button gets 0, so press() ignores it and release() answers false.
        return 0;
    }
}

} // namespace

bool TerminalMouseReporter::takesPress(Qt::KeyboardModifiers modifiers) const {
    return screen_.mouseTracking() != TerminalScreen::MouseTracking::Off &&
           !(modifiers & Qt::ShiftModifier);
}

void TerminalMouseReporter::press(Qt::MouseButton button, int row, int column,
                                  Qt::KeyboardModifiers modifiers) {
    const int number = buttonNumber(button);
    if (number == 0)
        return;
    const VTermModifier vtermModifiers = TerminalKeys::modifiersFor(modifiers);
    // The move comes first so that the button report carries this cell, not the last one the
    // screen saw.
    screen_.sendMouseMove(row, column, vtermModifiers);
    screen_.sendMouseButton(number, true, vtermModifiers);
    // Example: left (1) sets bit 2 and right (3) sets bit 8, so heldButtons_ of 10 means both are
    // down.
    heldButtons_ |= 1 << number;
}

bool TerminalMouseReporter::release(Qt::MouseButton button, int row, int column,
                                    Qt::KeyboardModifiers modifiers) {
    const int number = buttonNumber(button);
    // A release whose press the view kept is left to the view.
    if (number == 0 || !(heldButtons_ & (1 << number)))
        return false;
    heldButtons_ &= ~(1 << number);
    const VTermModifier vtermModifiers = TerminalKeys::modifiersFor(modifiers);
    screen_.sendMouseMove(row, column, vtermModifiers);
    screen_.sendMouseButton(number, false, vtermModifiers);
    return true;
}

bool TerminalMouseReporter::move(int row, int column, Qt::KeyboardModifiers modifiers) {
    // While a button is held, the move is always sent, so a drag the program started keeps
    // reporting even if Shift is pressed during it.
    if (heldButtons_ == 0 && !takesPress(modifiers))
        return false;
    // libvterm reports the move only when the mode asks: a drag in modes 1002 and 1003,
    // any move in 1003.
    screen_.sendMouseMove(row, column, TerminalKeys::modifiersFor(modifiers));
    return true;
}

bool TerminalMouseReporter::wheel(int lines, int row, int column, Qt::KeyboardModifiers modifiers) {
    // No lines to send, but the answer still says who owns the wheel, so the view does not scroll
    // its scroll-back.
    if (lines == 0)
        return takesPress(modifiers) || screen_.isAlternateScreenActive();
    if (takesPress(modifiers)) {
        const VTermModifier vtermModifiers = TerminalKeys::modifiersFor(modifiers);
        screen_.sendMouseMove(row, column, vtermModifiers);
        wheelRemainder_ += lines;
        // Button 4 is the wheel up, 5 down; one report a notch.
        while (std::abs(wheelRemainder_) >= kLinesPerNotch) {
            const bool up = wheelRemainder_ > 0;
            screen_.sendMouseButton(up ? 4 : 5, true, vtermModifiers);
            wheelRemainder_ += up ? -kLinesPerNotch : kLinesPerNotch;
        }
        return true;
    }
    // Lines left over while the program tracked the mouse must not count toward a later notch.
    wheelRemainder_ = 0;
    if (!screen_.isAlternateScreenActive())
        return false;
    // The arrows come in the cursor-key mode the program set.
    const VTermKey key = lines > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN;
    // One arrow per line, not per notch, so a notch of 3 lines types three arrows.
    for (int line = 0; line < std::abs(lines); ++line)
        screen_.sendKey(key);
    return true;
}

} // namespace ploverkit
