#pragma once

#include <QString>

namespace ploverkit {

// Text from a project (a script's or a folder's name, a command, a path) as the window shows
// it: wrapped in FIRST STRONG ISOLATE … POP DIRECTIONAL ISOLATE, so that its own direction
// and bidirectional controls (a RIGHT-TO-LEFT OVERRIDE, say) act inside it and never reorder
// the text around it: "\u202eevil.exe" can't turn the rest of its line around. Isolates the
// text opens are closed before its end, one it closes without opening is dropped, and each of
// its paragraphs is isolated on its own, so it can neither end the isolation early nor keep
// it open. Text that can't change the direction of anything (no right-to-left letters, no
// controls) stays as it is.
QString isolatedText(const QString& text);

} // namespace ploverkit
