#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"

#include "Ploverkit/agent/server/AgentServerStartup.h"
#include "Ploverkit/interface/shared/UpdaterController.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/process/StartedProcesses.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QCoreApplication>

namespace ploverkit {

AlertQuestion quitQuestion() {
    return {QStringLiteral("Stop running scripts and quit Ploverkit?"),
            QStringLiteral("Ploverkit will stop every script it started before quitting."),
            QStringLiteral("Stop and Quit"), QStringLiteral("Cancel")};
}

AlertQuestion installQuestion(const QString& version, qsizetype runCount) {
    return {QStringLiteral("Install Ploverkit ") + version + QStringLiteral(" now?"),
            runCount == 1
                ? QStringLiteral("Installing restarts Ploverkit, which stops the script it’s "
                                 "running.")
                : QStringLiteral("Installing restarts Ploverkit, which stops the ") +
                      QString::number(runCount) + QStringLiteral(" scripts it’s running."),
            QStringLiteral("Stop Scripts and Install"), QStringLiteral("Install When They Stop")};
}

QList<std::shared_ptr<ScriptRunSession>> runningSessions(const WorkspaceList& workspaces) {
    QList<std::shared_ptr<ScriptRunSession>> runs;
    for (const auto& workspace : workspaces)
        runs += workspace->activeSessions();
    return runs;
}

PloverkitAppDelegate::PloverkitAppDelegate(QObject* parent)
    : QObject(parent)
    , quitApplication([] { QCoreApplication::quit(); }) {}

PloverkitAppDelegate::~PloverkitAppDelegate() = default;

void PloverkitAppDelegate::applicationDidFinishLaunching() {
    updaterController();
}

UpdaterController* PloverkitAppDelegate::updaterController() {
    if (!hasMadeUpdater_) {
        hasMadeUpdater_ = true;
        if (makeUpdater)
            updaterController_ = makeUpdater(*this);
    }
    return updaterController_.get();
}

void PloverkitAppDelegate::requestQuit(bool askFirst) {
    if (isQuitting_ || (isAskingToQuit_ && askFirst))
        return;
    if (!model_ || !model_->hasActiveSessions()) {
        finishQuitting();
        return;
    }
    if (askFirst) {
        isAskingToQuit_ = true;
        const bool confirmed = confirmQuit && confirmQuit();
        isAskingToQuit_ = false;
        // A termination signal may have taken over while the question was up.
        if (!confirmed || isQuitting_)
            return;
    }
    isQuitting_ = true;
    if (!model_) {
        finishQuitting();
        return;
    }
    model_->stopAllSessions();
    waitForRunsToStop([this] { finishQuitting(); });
}

void PloverkitAppDelegate::waitForRunsToStop(std::function<void()> then) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    checkStopped(std::move(clock), std::move(then));
}

void PloverkitAppDelegate::checkStopped(std::shared_ptr<QElapsedTimer> clock,
                                        std::function<void()> then) {
    // The activity test comes first, so the wait ends within one step of the last run ending.
    // A run reads as ended once its end has been handled; processes it started may still be
    // alive while its process object lives (a stop's last step still due): the wait covers
    // those too, and they are killed at the bound with the runs.
    if ((model_ && model_->hasActiveSessions()) || startedProcesses::anyScriptProcessLeft()) {
        if (clock->elapsed() < kStopWaitMilliseconds) {
            QTimer::singleShot(kStopPollMilliseconds, Qt::PreciseTimer, this,
                               [this, clock = std::move(clock), then = std::move(then)] {
                                   checkStopped(clock, then);
                               });
            return;
        }
        if (model_)
            model_->forceKillAllSessions();
        startedProcesses::killScriptProcesses();
    }
    then();
}

void PloverkitAppDelegate::finishQuitting() {
    isQuitting_ = true;
    if (quitApplication)
        quitApplication();
}

void PloverkitAppDelegate::quitAndRelaunch(const QString& executable) {
    relaunchExecutable_ = executable;
    requestQuit(false);
}

void PloverkitAppDelegate::applicationWillTerminate() {
    if (model_)
        model_->terminateAllShells();
    // A stop's last step may still be due (a run stopped just before quitting, a project
    // closed): it would be lost with the app, so what is left of the runs goes now.
    startedProcesses::killScriptProcesses();
    // A shell is killed with what it started a moment after its hang-up, which the app
    // would not live to see: it waits for that moment here instead. A shell at its prompt
    // ends at the hang-up, and so, as a rule, do the jobs it started.
    startedProcesses::endShellProcesses(ScriptRunSession::kHangUpToKillDelay);
    stopAgentServer();
}

std::optional<QString> PloverkitAppDelegate::updateFeedAddress() const {
    if (!preferences_)
        return std::nullopt;
    return preferences_->stringValue(preferenceKeys::updateFeedURL);
}

bool PloverkitAppDelegate::deferInstallWhileBusy(const QString& version,
                                                 std::function<void()> install) {
    if (!model_ || !model_->hasActiveSessions())
        return false;
    const qsizetype runCount = runningSessions(model_->workspaces()).size();
    const bool stopNow = confirmInstall && confirmInstall(installQuestion(version, runCount));
    if (stopNow && model_) {
        model_->stopAllSessions();
        waitForRunsToStop(std::move(install));
    } else {
        installWhenIdle(std::move(install));
    }
    return true;
}

void PloverkitAppDelegate::installWhenIdle(std::function<void()> install) {
    // A continuation stored before is dropped without being run.
    pendingInstall_ = std::move(install);
    idleWatch_ = std::make_unique<QTimer>();
    idleWatch_->setInterval(idleWatchInterval_);
    connect(idleWatch_.get(), &QTimer::timeout, this, &PloverkitAppDelegate::idleWatchTick);
    idleWatch_->start();
}

void PloverkitAppDelegate::idleWatchTick() {
    if (model_ && model_->hasActiveSessions())
        return;
    // Stopped and released on a later turn: this may be its own timeout being handled.
    if (QTimer* watch = idleWatch_.release()) {
        watch->stop();
        watch->deleteLater();
    }
    if (auto install = std::exchange(pendingInstall_, nullptr))
        install();
}

} // namespace ploverkit
