#pragma once

#include <QString>

namespace ploverkit {

// Text goes to the pasteboard in one way: the clipboard is cleared, then the text is set
// as one plain string.
void copyToPasteboard(const QString& text);

} // namespace ploverkit
