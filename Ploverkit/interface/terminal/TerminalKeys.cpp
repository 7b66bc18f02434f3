#include "Ploverkit/interface/terminal/TerminalKeys.h"

#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QKeyEvent>

namespace ploverkit::TerminalKeys {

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

std::optional<VTermKey> namedKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (qtKey) {
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        return keypad ? VTERM_KEY_KP_ENTER : VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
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

bool type(TerminalScreen& screen, const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    VTermModifier vtermModifiers = modifiersFor(modifiers);
    const int key = event.key();
    if (auto named = namedKey(key, modifiers)) {
        // Shift+Tab arrives as Backtab with the Shift already taken into account.
        if (key == Qt::Key_Backtab)
            vtermModifiers = static_cast<VTermModifier>(vtermModifiers | VTERM_MOD_SHIFT);
        screen.sendKey(*named, vtermModifiers);
        return true;
    }
    // With Control, the key's own character counts, not the control character the
    // platform made of it: libvterm types Ctrl+c as 0x03 and the rest in its own way.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        char32_t character = static_cast<char32_t>(key);
        if (character >= U'A' && character <= U'Z')
            character = character - U'A' + U'a';
        screen.sendCharacter(character, vtermModifiers);
        return true;
    }
    const QString text = event.text();
    bool typed = false;
    const VTermModifier altOnly = (modifiers & Qt::AltModifier) ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    for (const char32_t character : text.toUcs4()) {
        if (character < 0x20 || character == 0x7F)
            continue;
        screen.sendCharacter(character, altOnly);
        typed = true;
    }
    return typed;
}

} // namespace ploverkit::TerminalKeys
