/*
 * Puts text on the system clipboard, clearing it first so no earlier content stays alongside.
 */
#include "Ploverkit/interface/style/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ploverkit {

void copyToPasteboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace ploverkit
