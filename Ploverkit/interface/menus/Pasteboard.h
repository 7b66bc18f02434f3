#pragma once

#include <QString>

namespace ploverkit {

// Puts `text` on the clipboard the one way the application does: the clipboard is cleared,
// then the text is set as one plain string.
void putOnPasteboard(const QString& text);

} // namespace ploverkit
