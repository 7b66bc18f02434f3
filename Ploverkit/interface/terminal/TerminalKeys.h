#pragma once

#include <Qt>
#include <cstdint>
#include <optional>
#include <vterm_keycodes.h>

class QKeyEvent;

namespace ploverkit {

class TerminalScreen;

// How the terminal view turns a key into the bytes xterm sends for it: libvterm's keyboard
// functions for the keys whose sequences depend on the program's modes (arrows, editing and
// function keys, the keypad), and the classic bytes for the rest (Return, Backspace, Escape,
// Tab, Ctrl+key as its control character, Alt as an ESC prefix), where libvterm would send
// CSI u sequences that shells do not read.
namespace TerminalKeys {

// Shift+PageUp / Shift+PageDown page through the scroll-back, Shift+Home / Shift+End go to
// its top and bottom; the view keeps these keys instead of typing them.
enum class ScrollbackMove : std::uint8_t { PageUp, PageDown, Top, Bottom };
std::optional<ScrollbackMove> scrollbackMove(int qtKey, Qt::KeyboardModifiers modifiers);

VTermModifier modifiersFor(Qt::KeyboardModifiers modifiers);
// The control character Ctrl makes of `character`, as X11 and xterm map it, if any.
std::optional<char32_t> controlCharacter(char32_t character);
// Types Return, Backspace, Escape, Tab or the keypad's middle key the way xterm does
// (Shift and Ctrl change nothing but Ctrl+Backspace and Shift+Tab); false for other keys.
bool typeFixedKey(TerminalScreen& screen, int qtKey, Qt::KeyboardModifiers modifiers);
// Types the key into `screen`; false when the key types nothing (a lone modifier).
bool type(TerminalScreen& screen, const QKeyEvent& event);

} // namespace TerminalKeys
} // namespace ploverkit
