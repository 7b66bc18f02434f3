/*
 * Gets the application's shared clipboard from QGuiApplication, empties it, then stores the given
 * string.
 */
#include "Ploverkit/interface/menus/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ploverkit {

void putOnPasteboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace ploverkit
