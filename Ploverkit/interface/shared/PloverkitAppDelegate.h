#pragma once

#include "Ploverkit/interface/shared/Alerts.h"
#include "Ploverkit/model/AppModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ploverkit {

class PreferencesStore;
class UpdaterController;

// The question before quitting while scripts run.
AlertQuestion quitQuestion();
// The question before installing `version` while `runCount` runs are active.
AlertQuestion installQuestion(const QString& version, qsizetype runCount);

// The active runs of every workspace, in tab order: what the install question counts.
QList<std::shared_ptr<ScriptRunSession>> runningSessions(const WorkspaceList& workspaces);

// Sits at the edges of the application's life: it keeps the application running without
// windows, makes quitting safe while scripts run (ask, stop everything, wait, force what
// remains, then quit), hands the project terminals and the agent socket over at the end, and
// holds back an update's relaunch while scripts run. Main thread only.
class PloverkitAppDelegate final : public QObject {
    Q_OBJECT

public:
    // How long quitting waits for stopped runs before it forces them, and how often it looks.
    static constexpr int kStopWaitMilliseconds = 3000;
    static constexpr int kStopPollMilliseconds = 100;
    // How often a postponed install looks whether the runs have ended, unless set otherwise
    // (tests that show nothing is installed meanwhile look often).
    static constexpr int kIdleWatchMilliseconds = 1000;
    void setIdleWatchInterval(std::chrono::milliseconds interval) { idleWatchInterval_ = interval; }

    explicit PloverkitAppDelegate(QObject* parent = nullptr);
    ~PloverkitAppDelegate() override;

    // Set once at start-up; the delegate never owns the model.
    void setModel(AppModel* model) { model_ = model; }
    AppModel* model() const { return model_; }
    // The preferences the feed address is read from; must outlive the delegate.
    void setPreferences(PreferencesStore* preferences) { preferences_ = preferences; }

    // The question asked before quitting while scripts run; true means "Stop and Quit".
    // The interface sets the alert; until then quitting with active runs is refused.
    std::function<bool()> confirmQuit;
    // The question asked before installing while scripts run; true means "Stop Scripts and
    // Install". Without it, the install waits until the runs have stopped.
    std::function<bool(const AlertQuestion&)> confirmInstall;
    // Ends the event loop; the application's quit by default.
    std::function<void()> quitApplication;
    // Makes the updater on first use; without it there is none and checking is unavailable.
    std::function<std::unique_ptr<UpdaterController>(PloverkitAppDelegate&)> makeUpdater;

    // Launching has finished: the updater is made now if the menus have not made it yet.
    void applicationDidFinishLaunching();
    // The updater, made on the first call; null when there is none.
    UpdaterController* updaterController();

    // The one quit path: the Quit command and the desktop session closing ask first; a
    // termination signal takes the confirming answer without a question. A request while
    // one is being asked or carried out does nothing.
    void requestQuit(bool askFirst = true);
    bool isQuitting() const { return isQuitting_; }

    // An update is in place: quit without a question (the runs were stopped or have ended)
    // and start `executable` once this process is done.
    void quitAndRelaunch(const QString& executable);
    // The executable to start when the application has ended, when an update asked for it.
    const QString& relaunchExecutable() const { return relaunchExecutable_; }

    // The application is about to end: hang up the project terminals and stop the agent
    // server, which removes its socket file while it is still its own.
    void applicationWillTerminate();

    // The feed address stored under "PloverkitUpdateFeedURL", when there is one.
    std::optional<QString> updateFeedAddress() const;

    // The updater is about to install `version` and relaunch. True: the install is held back
    // and `install` runs later (after the runs were stopped, or once they have ended); false:
    // nothing is active and the updater goes on at once.
    bool deferInstallWhileBusy(const QString& version, std::function<void()> install);
    bool hasPendingInstall() const { return static_cast<bool>(pendingInstall_); }

private:
    // Waits up to kStopWaitMilliseconds for the stopped runs to end, looking every
    // kStopPollMilliseconds, force-kills what remains, then calls `then`.
    void waitForRunsToStop(std::function<void()> then);
    void checkStopped(std::shared_ptr<QElapsedTimer> clock, std::function<void()> then);
    void finishQuitting();
    void installWhenIdle(std::function<void()> install);
    void idleWatchTick();

    QPointer<AppModel> model_;
    PreferencesStore* preferences_ = nullptr;
    std::unique_ptr<UpdaterController> updaterController_;
    bool hasMadeUpdater_ = false;
    bool isAskingToQuit_ = false;
    bool isQuitting_ = false;
    QString relaunchExecutable_;
    std::function<void()> pendingInstall_;
    std::unique_ptr<QTimer> idleWatch_;
    std::chrono::milliseconds idleWatchInterval_{kIdleWatchMilliseconds};
};

} // namespace ploverkit
