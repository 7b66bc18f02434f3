/*
 * Clears only the minimized flag, keeping maximized or full-screen state, before the window is
 * shown, raised and activated.
 */
#include "Ploverkit/interface/shared/WindowFront.h"

#include <QWidget>

namespace ploverkit {

void bringToFront(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace ploverkit
