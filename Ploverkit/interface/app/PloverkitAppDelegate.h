#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

namespace ploverkit {

// Sits at the edges of the application's life: it keeps the application running without
// windows, makes quitting safe while scripts run (ask, stop everything, wait, force what
// remains, then quit) and hands the project terminals and the agent socket over at the end.
// Main thread only.
class PloverkitAppDelegate final : public QObject {
    Q_OBJECT

public:
    // How long quitting waits for stopped runs before it forces them, and how often it looks.
    static constexpr int kStopWaitMilliseconds = 3000;
    static constexpr int kStopPollMilliseconds = 100;

    explicit PloverkitAppDelegate(QObject* parent = nullptr);

    // Set once at start-up; the delegate never owns the model.
    void setModel(AppModel* model) { model_ = model; }
    AppModel* model() const { return model_; }

    // The question asked before quitting while scripts run; true means "Stop and Quit".
    // The interface sets the alert; until then quitting with active runs is refused.
    std::function<bool()> confirmQuit;
    // Ends the event loop; the application's quit by default.
    std::function<void()> quitApplication;

    // The one quit path: the Quit command and the desktop session closing ask first; a
    // termination signal takes the confirming answer without a question.
    void requestQuit(bool askFirst = true);
    bool isQuitting() const { return isQuitting_; }

    // The application is about to end: hang up the project terminals and stop the agent
    // server, which removes its socket file while it is still its own.
    void applicationWillTerminate();

private:
    void stopAllThenQuit();
    void checkStopped();
    void finishQuitting();

    QPointer<AppModel> model_;
    bool isQuitting_ = false;
    QElapsedTimer stopClock_;
};

} // namespace ploverkit
