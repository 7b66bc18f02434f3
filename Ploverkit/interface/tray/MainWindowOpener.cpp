/*
 * Raises an existing main window; otherwise builds one through `create`, raises it now and again
 * on the next loop turn, and the QPointer skips that second raise if the window is gone.
 */
#include "Ploverkit/interface/tray/MainWindowOpener.h"

#include "Ploverkit/interface/shared/WindowFront.h"

#include <QPointer>
#include <QTimer>

namespace ploverkit {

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
