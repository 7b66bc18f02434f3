#include "Ploverkit/interface/app/KeyWindowTracker.h"

#include "Ploverkit/interface/app/InterfaceLogging.h"
#include "Ploverkit/model/AppModel.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace ploverkit {

KeyWindowTracker::KeyWindowTracker(AppModel& model, QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , model_(model)
    , mainWindow_(mainWindow) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &KeyWindowTracker::report);
    report(QGuiApplication::focusWindow());
}

bool isPassingWindow(Qt::WindowType type) {
    return type == Qt::Popup || type == Qt::ToolTip;
}

void KeyWindowTracker::report(QWindow* focusWindow) {
    qCDebug(lcInterface) << "Focus window:" << focusWindow;
    // An open menu, popup or tooltip takes the focus only while it is up: the window it
    // belongs to stays the key window (the File menu must not read as another window's).
    if (focusWindow && isPassingWindow(focusWindow->type()))
        return;
    if (!focusWindow) {
        model_.setKeyWindow(KeyWindow::none);
        return;
    }
    const bool isMain = mainWindow_ && mainWindow_->windowHandle() == focusWindow;
    model_.setKeyWindow(isMain ? KeyWindow::main : KeyWindow::other);
}

} // namespace ploverkit
