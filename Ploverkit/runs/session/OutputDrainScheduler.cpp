#include "Ploverkit/runs/session/OutputDrainScheduler.h"

#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <utility>

namespace ploverkit {

OutputDrainScheduler& OutputDrainScheduler::shared() {
    static OutputDrainScheduler scheduler; // lives for the whole process by design
    return scheduler;
}

void OutputDrainScheduler::requestDrain(QPointer<ScriptRunSession> session,
                                        std::weak_ptr<RunOutputChannel> channel) {
    MutexLock lock(mutex_);
    waiting_.push_back(Waiting{std::move(session), std::move(channel)});
    if (!turnPosted_)
        postTurnLocked();
}

void OutputDrainScheduler::postTurnLocked() {
    turnPosted_ = true;
    postToMainQueue([this] { runTurn(); });
}

void OutputDrainScheduler::runTurn() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kTurnBudget;
    for (;;) {
        Waiting next;
        {
            MutexLock lock(mutex_);
            if (waiting_.empty()) {
                turnPosted_ = false;
                return;
            }
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // A run that is gone, or has since started a new process with a channel of its
        // own, has nothing left to show from this one.
        ScriptRunSession* const session = next.session.data();
        const std::shared_ptr<RunOutputChannel> channel = next.channel.lock();
        const bool more = session && channel && session->drainOutputSlice(*channel, kSliceBytes);
        MutexLock lock(mutex_);
        if (more)
            waiting_.push_back(std::move(next));
        if (Clock::now() >= deadline) {
            if (waiting_.empty())
                turnPosted_ = false;
            else
                postTurnLocked();
            return;
        }
    }
}

} // namespace ploverkit
