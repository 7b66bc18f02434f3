#include "Ploverkit/interface/terminal/TerminalKeys.h"

#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QKeyEvent>

namespace ploverkit::TerminalKeys {

namespace {

// Keys whose bytes libvterm's keyboard functions get right as they are (arrows, editing
// keys, function keys), with the modifiers as CSI parameters the way xterm sends them.
std::optional<VTermKey> sequenceKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(qtKey - Qt::Key_F1 + 1));
    return std::nullopt;
}

// The keypad's operators and Enter: their own character in the keypad's normal mode, ESC O
// sequences once the program switches it to application mode (libvterm knows which).
std::optional<VTermKey> keypadKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return VTERM_KEY_KP_ENTER;
    case Qt::Key_Plus:
        return VTERM_KEY_KP_PLUS;
    case Qt::Key_Minus:
        return VTERM_KEY_KP_MINUS;
    case Qt::Key_Asterisk:
        return VTERM_KEY_KP_MULT;
    case Qt::Key_Slash:
        return VTERM_KEY_KP_DIVIDE;
    case Qt::Key_Equal:
        return VTERM_KEY_KP_EQUAL;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<ScrollbackMove> scrollbackMove(int qtKey, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return std::nullopt;
    switch (qtKey) {
    case Qt::Key_PageUp:
        return ScrollbackMove::PageUp;
    case Qt::Key_PageDown:
        return ScrollbackMove::PageDown;
    case Qt::Key_Home:
        return ScrollbackMove::Top;
    case Qt::Key_End:
        return ScrollbackMove::Bottom;
    default:
        return std::nullopt;
    }
}

VTermModifier modifiersFor(Qt::KeyboardModifiers modifiers) {
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(result);
}

std::optional<char32_t> controlCharacter(char32_t character) {
    // X11's rule for Control, which xterm follows: @ to ~ and space keep their low five
    // bits, 2 is NUL, 3 to 7 are ESC to US, 8 is DEL and / is US; the rest stay themselves.
    if ((character >= U'@' && character < 0x7F) || character == U' ')
        return character & 0x1F;
    if (character == U'2')
        return 0;
    if (character >= U'3' && character <= U'7')
        return character - U'3' + 0x1B;
    if (character == U'8')
        return 0x7F;
    if (character == U'/')
        return 0x1F;
    return std::nullopt;
}

bool typeFixedKey(TerminalScreen& screen, int qtKey, Qt::KeyboardModifiers modifiers) {
    const VTermModifier altOnly = (modifiers & Qt::AltModifier) ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    switch (qtKey) {
    case Qt::Key_Return: // CR, or CR LF in the program's newline mode
        screen.sendKey(VTERM_KEY_ENTER, altOnly);
        return true;
    case Qt::Key_Backspace:
        if (modifiers & Qt::ControlModifier)
            screen.sendCharacter(0x08, altOnly);
        else
            screen.sendKey(VTERM_KEY_BACKSPACE, altOnly);
        return true;
    case Qt::Key_Escape:
        screen.sendKey(VTERM_KEY_ESCAPE, altOnly);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab, with the Shift already taken into account
        if (qtKey == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier))
            screen.sendKey(VTERM_KEY_TAB, VTERM_MOD_SHIFT);
        else
            screen.sendKey(VTERM_KEY_TAB, altOnly);
        return true;
    case Qt::Key_Clear: // the keypad's 5 with Num Lock off
        if (altOnly)
            screen.sendCharacter(0x1B);
        for (const char32_t character : U"\x1b[E")
            if (character != 0)
                screen.sendCharacter(character);
        return true;
    default:
        return false;
    }
}

bool type(TerminalScreen& screen, const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const int key = event.key();
    const VTermModifier altOnly = (modifiers & Qt::AltModifier) ? VTERM_MOD_ALT : VTERM_MOD_NONE;

    if (modifiers & Qt::KeypadModifier) {
        if (const auto keypad = keypadKey(key)) {
            // Modifiers change nothing on these keys, as in xterm; Alt still prefixes ESC.
            screen.sendKey(*keypad, altOnly);
            return true;
        }
    }
    if (const auto sequence = sequenceKey(key)) {
        screen.sendKey(*sequence, modifiersFor(modifiers));
        return true;
    }
    if (typeFixedKey(screen, key, modifiers))
        return true;
    // With Control, the key's own character counts, not what the platform made of it, and
    // becomes the classic control character where it has one, never a CSI u sequence.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        char32_t character = static_cast<char32_t>(key);
        if (character >= U'A' && character <= U'Z')
            character = character - U'A' + U'a';
        screen.sendCharacter(controlCharacter(character).value_or(character), altOnly);
        return true;
    }
    const QString text = event.text();
    bool typed = false;
    for (const char32_t character : text.toUcs4()) {
        if (character < 0x20 || character == 0x7F)
            continue;
        screen.sendCharacter(character, altOnly);
        typed = true;
    }
    return typed;
}

} // namespace ploverkit::TerminalKeys
