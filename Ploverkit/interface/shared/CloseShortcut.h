#pragma once

class QWidget;

namespace ploverkit {

// Ctrl+W closes `window`, while it is the key window, as its close button would: the
// Close command of a window that has no menu bar of its own.
void addCloseShortcut(QWidget& window);

} // namespace ploverkit
