#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace ploverkit {

class AppModel;

// Menus, popups and tooltips: windows that take the focus for a moment without becoming
// the key window.
bool isPassingWindow(Qt::WindowType type);

// Tells the model which window is key: the main window, another of ours, or none. It
// follows the application's focus-window changes, which happen when a window is activated
// or deactivated, and never the focus moves between widgets inside one window, so typing
// and tabbing through a window cost the model nothing. A menu, popup or tooltip taking
// the focus changes nothing.
class KeyWindowTracker final : public QObject {
    Q_OBJECT

public:
    KeyWindowTracker(AppModel& model, QWidget* mainWindow, QObject* parent = nullptr);

private:
    void report(QWindow* focusWindow);

    AppModel& model_;
    QPointer<QWidget> mainWindow_;
};

} // namespace ploverkit
