#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentPeer.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/agent/server/OutputPatternSearch.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/WorkspacePackages.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "Ploverkit/runs/session/SerialWorkQueue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace ploverkit {

// One wait in progress. It holds the run and its workspace, so that both outlive a closed
// project or a replaced run until the wait has answered.
struct AgentController::WaitState {
    std::shared_ptr<ScriptRunSession> session;
    std::shared_ptr<ProjectWorkspace> keepAlive;
    double waitSeconds = 0;
    std::string until;
    // Set once the scripts the package managers may announce are known.
    std::optional<OutputPatternSearch> pattern;
    std::int64_t outputOffset = 0;
    QElapsedTimer clock; // monotonic
    std::function<void(WaitOutcome)> done;
    std::shared_ptr<AgentPeer> peer;
};

// One stop in progress, holding the run until it has ended or the grace is over.
struct AgentController::StopState {
    std::shared_ptr<ScriptRunSession> session;
    QElapsedTimer clock; // monotonic; restarted when the run is forced
    bool forced = false;
    std::function<void()> done;
};

namespace {

// The packages with the run's own script among the project's, as it was started, whatever
// package.json says by now.
std::vector<PackageScripts> withRunScript(std::vector<PackageScripts> packages,
                                          const ProjectScript& script) {
    if (packages.empty())
        packages.emplace_back();
    auto& scripts = packages.front().scripts;
    std::pair<std::string, std::string> own{script.name.toStdString(),
                                            script.command.toStdString()};
    if (std::find(scripts.begin(), scripts.end(), own) == scripts.end())
        scripts.push_back(std::move(own));
    return packages;
}

} // namespace

void AgentController::waitForRun(std::shared_ptr<ScriptRunSession> session,
                                 std::shared_ptr<ProjectWorkspace> keepAlive,
                                 const AgentRequest& request, std::int64_t outputOffset,
                                 double defaultWaitSeconds, std::function<void(WaitOutcome)> done,
                                 std::shared_ptr<AgentPeer> peer) {
    auto state = std::make_shared<WaitState>();
    state->session = std::move(session);
    state->keepAlive = std::move(keepAlive);
    state->waitSeconds = effectiveWaitSeconds(request.waitSeconds, defaultWaitSeconds);
    state->until = request.until.value_or(std::string());
    state->outputOffset = outputOffset;
    state->done = std::move(done);
    state->peer = std::move(peer);
    state->clock.start();
    if (!state->until.empty()) {
        // The scripts that the run's own may start are those of the project's package.json
        // files, read off the main thread. The search begins once they are known: before
        // that, a manager's announcement of one of them could pass for the program's output,
        // and a slow read may only make the match come later. The wait meanwhile still ends
        // when the run ends, asks for input or runs out of time.
        const QString folder = state->keepAlive ? state->keepAlive->folderURL() : QString();
        packageReads_->post([self = QPointer(this), read = readPackages,
                             folder = QFile::encodeName(folder).toStdString(),
                             weak = std::weak_ptr<WaitState>(state)] {
            auto packages = folder.empty() ? std::vector<PackageScripts>() : read(folder);
            postToMainQueue([self, weak, packages = std::move(packages)] {
                const auto waiting = weak.lock();
                if (!self || !waiting)
                    return;
                waiting->pattern = OutputPatternSearch::make(
                    waiting->until, std::make_shared<const ScriptAnnouncements>(
                                        withRunScript(packages, waiting->session->script())));
            });
        });
    }
    pollWait(state);
}

void AgentController::pollWait(const std::shared_ptr<WaitState>& state) {
    const double elapsed = double(state->clock.nsecsElapsed()) / 1e9;
    const ScriptRunSession& session = *state->session;
    std::optional<AgentRun::WaitResult> result;
    if (state->peer && state->peer->hasHungUp()) {
        state->done(WaitOutcome{std::nullopt, elapsed});
        return;
    }
    // A pattern is searched for once the scripts that the managers announce are known; at
    // the time limit the answer waits a little for them, to search what the run has shown.
    const bool searchPending = !state->until.empty() && !state->pattern &&
                               elapsed < state->waitSeconds + double(kPackageReadBound.count());
    if (!session.status().isActive())
        result = AgentRun::WaitResult::exited;
    else if (session.isWaitingForInput())
        result = AgentRun::WaitResult::needsInput;
    else if (state->pattern &&
             state->pattern->isFoundIn(session.processOutputLog(), state->outputOffset))
        result = AgentRun::WaitResult::matched;
    else if (elapsed >= state->waitSeconds && !searchPending) {
        if (state->waitSeconds == 0) {
            state->done(WaitOutcome{std::nullopt, 0});
            return;
        }
        result = AgentRun::WaitResult::timedOut;
    }

    if (result) {
        state->done(WaitOutcome{result, elapsed});
        return;
    }
    QTimer::singleShot(pollInterval, Qt::PreciseTimer, this, [this, state] { pollWait(state); });
}

void AgentController::stopAndWait(std::shared_ptr<ScriptRunSession> session,
                                  std::function<void()> done) {
    auto state = std::make_shared<StopState>();
    state->session = std::move(session);
    state->done = std::move(done);
    state->session->stopRun();
    state->clock.start();
    pollStop(state);
}

void AgentController::pollStop(const std::shared_ptr<StopState>& state) {
    ScriptRunSession& session = *state->session;
    if (!session.status().isActive()) {
        state->done();
        return;
    }
    const auto elapsed = std::chrono::milliseconds(state->clock.elapsed());
    if (!state->forced && elapsed >= kStopGrace) {
        session.forceKill();
        state->forced = true;
        state->clock.restart();
    } else if (state->forced && elapsed >= kForcedStopGrace) {
        // Even the forced stop has not ended the process; the run may still read "stopping".
        state->done();
        return;
    }
    QTimer::singleShot(pollInterval, Qt::PreciseTimer, this, [this, state] { pollStop(state); });
}

} // namespace ploverkit
