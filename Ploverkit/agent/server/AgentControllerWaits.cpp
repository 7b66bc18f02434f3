#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentPeer.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/agent/server/OutputPatternSearch.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QElapsedTimer>
#include <QTimer>

namespace ploverkit {

// One wait in progress. It holds the run and its workspace, so that both outlive a closed
// project or a replaced run until the wait has answered.
struct AgentController::WaitState {
    std::shared_ptr<ScriptRunSession> session;
    std::shared_ptr<ProjectWorkspace> keepAlive;
    double waitSeconds = 0;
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

void AgentController::waitForRun(std::shared_ptr<ScriptRunSession> session,
                                 std::shared_ptr<ProjectWorkspace> keepAlive,
                                 const AgentRequest& request, std::int64_t outputOffset,
                                 double defaultWaitSeconds, std::function<void(WaitOutcome)> done,
                                 std::shared_ptr<AgentPeer> peer) {
    auto state = std::make_shared<WaitState>();
    state->session = std::move(session);
    state->keepAlive = std::move(keepAlive);
    state->waitSeconds = effectiveWaitSeconds(request.waitSeconds, defaultWaitSeconds);
    state->pattern =
        OutputPatternSearch::make(request.until, state->session->script().command.toStdString());
    state->outputOffset = outputOffset;
    state->done = std::move(done);
    state->peer = std::move(peer);
    state->clock.start();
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
