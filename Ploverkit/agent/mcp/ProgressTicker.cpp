#include "Ploverkit/agent/mcp/ProgressTicker.h"

#include <algorithm>
#include <utility>

namespace ploverkit {

ProgressTicker::ProgressTicker(std::chrono::milliseconds interval)
    : interval_(std::max(interval, std::chrono::milliseconds(1))) {}

ProgressTicker::~ProgressTicker() {
    std::thread thread;
    {
        MutexLock lock(mutex_);
        ending_ = true;
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (thread.joinable())
        thread.join();
}

ProgressTicker::Ticket::Ticket(Ticket&& other) noexcept
    : ticker_(std::exchange(other.ticker_, nullptr))
    , id_(other.id_) {}

ProgressTicker::Ticket& ProgressTicker::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        stop();
        ticker_ = std::exchange(other.ticker_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void ProgressTicker::Ticket::stop() {
    if (ProgressTicker* ticker = std::exchange(ticker_, nullptr))
        ticker->untrack(id_);
}

ProgressTicker::Ticket ProgressTicker::track(Beat beat) {
    MutexLock lock(mutex_);
    const std::uint64_t id = nextId_++;
    const Clock::time_point now = Clock::now();
    calls_.emplace(id, Call{std::move(beat), now, now + interval_});
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    changed_.notify_all();
    return Ticket(this, id);
}

void ProgressTicker::untrack(std::uint64_t id) {
    MutexLock lock(mutex_);
    lock.wait(changed_, [&]() PLOVERKIT_REQUIRES(mutex_) { return beating_ != id; });
    calls_.erase(id);
    changed_.notify_all();
}

void ProgressTicker::run() {
    MutexLock lock(mutex_);
    while (!ending_) {
        auto next = calls_.end();
        for (auto call = calls_.begin(); call != calls_.end(); ++call)
            if (next == calls_.end() || call->second.due < next->second.due)
                next = call;
        if (next == calls_.end()) {
            lock.wait(changed_);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < next->second.due) {
            // Woken early by a change, the set of calls is looked at again.
            lock.waitUntil(changed_, next->second.due);
            continue;
        }
        Call& call = next->second;
        // A beat that came late (a loaded machine) is not made up for with a burst.
        call.due = std::max(call.due + interval_, now + interval_ / 2);
        beating_ = next->first;
        const Clock::duration elapsed = now - call.started;
        // The entry stays while its beat runs: untracking it waits for `beating_` to clear.
        const Beat& beat = call.beat;
        lock.unlock();
        try {
            beat(elapsed);
        } catch (...) {
            // A beat that fails leaves the call and the others going.
        }
        lock.lock();
        beating_.reset();
        changed_.notify_all();
    }
}

} // namespace ploverkit
