#pragma once

#include <Qt>
#include <optional>
#include <vterm_keycodes.h>

class QKeyEvent;

namespace ploverkit {

class TerminalScreen;

// How the terminal view turns a key into what libvterm's keyboard functions type.
namespace TerminalKeys {

VTermModifier modifiersFor(Qt::KeyboardModifiers modifiers);
// The named key (arrows, Return, function keys...) behind a Qt key, if it is one.
std::optional<VTermKey> namedKey(int qtKey, Qt::KeyboardModifiers modifiers);
// Types the key into `screen`; false when the key types nothing (a lone modifier).
bool type(TerminalScreen& screen, const QKeyEvent& event);

} // namespace TerminalKeys
} // namespace ploverkit
