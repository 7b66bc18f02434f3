#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <QPointer>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>

namespace ploverkit {

class RunOutputChannel;
class ScriptRunSession;

// Shares the main thread between the runs that have output waiting to be shown and
// everything else it serves (agent requests, input, painting).
//
// A run whose output channel turns non-empty asks for a drain; the scheduler then shows
// its output a slice at a time, taking the waiting runs in turn, for a few milliseconds
// per turn of the event loop. What is left goes on in a new turn posted behind the events
// already waiting, so a request never waits behind more than one turn of output. Each
// run's bytes are shown in order, and all drains share one posted turn: the hand-off
// from the readers to the main thread costs one event however many runs write.
class OutputDrainScheduler {
public:
    // At most this much output of one run is shown before the next run or event.
    static constexpr std::size_t kSliceBytes = 16'384;
    // A turn takes slices until this much time has passed, then yields.
    static constexpr std::chrono::microseconds kTurnBudget{2'000};

    // The one scheduler of the main thread.
    static OutputDrainScheduler& shared();

    // Any thread: `channel` of `session` holds output to show. Called once per batch, when
    // the channel turns non-empty.
    void requestDrain(QPointer<ScriptRunSession> session, std::weak_ptr<RunOutputChannel> channel);

private:
    struct Waiting {
        QPointer<ScriptRunSession> session;
        std::weak_ptr<RunOutputChannel> channel;
    };

    void postTurnLocked() PLOVERKIT_REQUIRES(mutex_);
    void runTurn();

    Mutex mutex_;
    std::deque<Waiting> waiting_ PLOVERKIT_GUARDED_BY(mutex_);
    bool turnPosted_ PLOVERKIT_GUARDED_BY(mutex_) = false;
};

} // namespace ploverkit
