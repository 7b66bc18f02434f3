#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace ploverkit {

// Tells, at a steady interval, that calls are still under way: each tracked call's beat runs
// once per interval with the time elapsed since it was tracked, until the call is untracked.
// One thread of its own serves every call; it starts with the first call tracked. A beat
// never runs once `Ticket::stop` has returned: stopping waits for a beat under way.
class ProgressTicker {
public:
    using Clock = std::chrono::steady_clock;
    using Beat = std::function<void(Clock::duration elapsed)>;

    explicit ProgressTicker(std::chrono::milliseconds interval);
    // Ends the thread; calls still tracked get no more beats.
    ~ProgressTicker();

    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

    // One tracked call. Stops its beats when stopped or destroyed; the ticker must outlive it.
    class Ticket {
    public:
        Ticket() = default;
        ~Ticket() { stop(); }
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // Returns once no beat of this call runs, or ever will again.
        void stop();

    private:
        friend class ProgressTicker;
        Ticket(ProgressTicker* ticker, std::uint64_t id)
            : ticker_(ticker)
            , id_(id) {}

        ProgressTicker* ticker_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // Starts beating for one call: the first beat comes one interval from now.
    Ticket track(Beat beat);

    std::chrono::milliseconds interval() const { return interval_; }

private:
    struct Call {
        Beat beat;
        Clock::time_point started;
        Clock::time_point due;
    };

    void run();
    void untrack(std::uint64_t id);

    const std::chrono::milliseconds interval_;
    Mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Call> calls_ PLOVERKIT_GUARDED_BY(mutex_);
    // The call whose beat runs now, outside the lock.
    std::optional<std::uint64_t> beating_ PLOVERKIT_GUARDED_BY(mutex_);
    std::uint64_t nextId_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    bool ending_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    std::thread thread_ PLOVERKIT_GUARDED_BY(mutex_);
};

} // namespace ploverkit
