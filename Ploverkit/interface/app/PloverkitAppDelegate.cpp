/*
 * Runs the quit sequence. requestQuit may ask first, then stops all sessions. checkStopped polls
 * on a timer until they end or the wait runs out, forcing whatever remains, and finishQuitting
 * then ends the event loop. Once quitting has begun, isQuitting_ makes any later request do
 * nothing.
 */
#include "Ploverkit/interface/app/PloverkitAppDelegate.h"

#include "Ploverkit/agent/server/AgentServerStartup.h"
#include "Ploverkit/model/AppModel.h"

#include <QCoreApplication>
#include <QTimer>

namespace ploverkit {

PloverkitAppDelegate::PloverkitAppDelegate(QObject* parent)
    : QObject(parent)
    , quitApplication([] { QCoreApplication::quit(); }) {}

void PloverkitAppDelegate::requestQuit(bool askFirst) {
    if (isQuitting_)
        return;
    if (!model_ || !model_->hasActiveSessions()) {
        finishQuitting();
        return;
    }
    if (askFirst && !(confirmQuit && confirmQuit()))
        return;
    // The question may have taken a while: the runs may have ended meanwhile.
    if (!model_) {
        finishQuitting();
        return;
    }
    isQuitting_ = true;
    model_->stopAllSessions();
    stopAllThenQuit();
}

void PloverkitAppDelegate::stopAllThenQuit() {
    stopClock_.start();
    checkStopped();
}

void PloverkitAppDelegate::checkStopped() {
    if (model_ && model_->hasActiveSessions()) {
        // With 3000 and 100 milliseconds, runs get about 30 polls before they are forced.
        if (stopClock_.elapsed() < kStopWaitMilliseconds) {
            QTimer::singleShot(kStopPollMilliseconds, Qt::PreciseTimer, this,
                               &PloverkitAppDelegate::checkStopped);
            return;
        }
        model_->forceKillAllSessions();
    }
    finishQuitting();
}

void PloverkitAppDelegate::finishQuitting() {
    // It is set here too, so the paths that skip the wait for stopped runs also block later
    // requests.
    isQuitting_ = true;
    if (quitApplication)
        quitApplication();
}

void PloverkitAppDelegate::applicationWillTerminate() {
    if (model_)
        model_->terminateAllShells();
    stopAgentServer();
}

} // namespace ploverkit
