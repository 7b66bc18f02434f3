#include "Ploverkit/agent/mcp/ToolCallThreads.h"

#include <utility>

namespace ploverkit {

ToolCallThreads::ToolCallThreads(std::size_t limit, std::size_t waitingLimit)
    : limit_(limit == 0 ? 1 : limit)
    , waitingLimit_(waitingLimit) {}

ToolCallThreads::~ToolCallThreads() {
    waitForAll();
}

bool ToolCallThreads::start(std::function<void()> work) {
    MutexLock lock(mutex_);
    joinFinished();
    if (running_.size() >= limit_) {
        if (waiting_.size() >= waitingLimit_)
            return false;
        // A running thread takes it when its own work ends; the caller never waits.
        waiting_.push_back(std::move(work));
        return true;
    }
    const std::uint64_t id = nextId_++;
    // The thread cannot finish its bookkeeping before it is in `running_`: that needs the
    // lock held here.
    running_.emplace(id, std::thread([this, id, work = std::move(work)]() mutable {
                         runThenTakeNext(id, std::move(work));
                     }));
    return true;
}

void ToolCallThreads::runThenTakeNext(std::uint64_t id, std::function<void()> work) {
    for (;;) {
        try {
            work();
        } catch (...) {
            // A failed call must still leave the count.
        }
        work = nullptr; // what the work holds goes before the next one starts
        MutexLock done(mutex_);
        if (!waiting_.empty()) {
            work = std::move(waiting_.front());
            waiting_.pop_front();
            continue;
        }
        auto self = running_.find(id);
        finished_.push_back(std::move(self->second));
        running_.erase(self);
        changed_.notify_all();
        return;
    }
}

void ToolCallThreads::waitForAll() {
    MutexLock lock(mutex_);
    // A thread leaves `running_` only when nothing waits, so this covers queued work too.
    lock.wait(changed_, [this]() PLOVERKIT_REQUIRES(mutex_) { return running_.empty(); });
    joinFinished();
}

void ToolCallThreads::joinFinished() {
    std::vector<std::thread> done = std::exchange(finished_, {});
    // A finished thread may still be returning from its last statement; join without the
    // lock, which it no longer needs, and hold it again for the caller.
    mutex_.unlock();
    for (std::thread& thread : done)
        thread.join();
    mutex_.lock();
}

} // namespace ploverkit
