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
    std::optional<OutputPatternSearch> pattern;
    // Whether polling has begun: a wait for a pattern begins once it knows what the package
    // managers announce.
    bool polling = false;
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
    if (state->until.empty()) {
        state->polling = true;
        pollWait(state);
        return;
    }

    // The scripts that the run's own may start are those of the project's package.json files,
    // read off the main thread. Only the main thread's lambdas hold the wait.
    const QString folder = state->keepAlive ? state->keepAlive->folderURL() : QString();
    packageReads_->post([self = QPointer(this), folder = QFile::encodeName(folder).toStdString(),
                         weak = std::weak_ptr<WaitState>(state)] {
        auto packages =
            folder.empty() ? std::vector<PackageScripts>() : readWorkspacePackages(folder);
        postToMainQueue([self, weak, packages = std::move(packages)] {
            if (const auto waiting = weak.lock(); self && waiting)
                self->startPatternWait(waiting, packages);
        });
    });
    QTimer::singleShot(kPackageReadBound, this, [this, state] { startPatternWait(state, {}); });
}

void AgentController::startPatternWait(const std::shared_ptr<WaitState>& state,
                                       const std::vector<PackageScripts>& packages) {
    if (state->polling)
        return;
    state->polling = true;
    state->pattern = OutputPatternSearch::make(
        state->until, std::make_shared<const ScriptAnnouncements>(
                          withRunScript(packages, state->session->script())));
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
    if (!session.status().isActive())
        result = AgentRun::WaitResult::exited;
    else if (session.isWaitingForInput())
        result = AgentRun::WaitResult::needsInput;
    else if (state->pattern &&
             state->pattern->isFoundIn(session.processOutputLog(), state->outputOffset))
        result = AgentRun::WaitResult::matched;
    else if (elapsed >= state->waitSeconds) {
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
