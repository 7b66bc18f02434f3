#include "Ploverkit/interface/tray/MainWindowOpener.h"

#include <QPointer>
#include <QTimer>

namespace ploverkit {

namespace {

void bringToFront(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

void openMainWindow(QWidget* window, const std::function<QWidget*()>& create) {
    if (window) {
        bringToFront(*window);
        return;
    }
    if (!create)
        return;
    QPointer<QWidget> created = create();
    if (!created)
        return;
    bringToFront(*created);
    QTimer::singleShot(0, created, [created] {
        if (created)
            bringToFront(*created);
    });
}

} // namespace ploverkit
