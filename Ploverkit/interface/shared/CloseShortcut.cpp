/*
 * Adds a Ctrl+W shortcut owned by the window; WindowShortcut limits it to that window.
 */
#include "Ploverkit/interface/shared/CloseShortcut.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace ploverkit {

void addCloseShortcut(QWidget& window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&window] { window.close(); });
}

} // namespace ploverkit
