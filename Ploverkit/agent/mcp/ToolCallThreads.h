#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace ploverkit {

// Runs each piece of work on a thread of its own, so that slow calls run side by side, and
// counts them until they finish. At most `limit` run at once; `start` never waits: work
// beyond the limit queues, in order, and a thread that finishes its work takes the next.
// Every thread is joined: finished ones when the next work starts, the rest by
// `waitForAll` or the destructor.
class ToolCallThreads {
public:
    explicit ToolCallThreads(std::size_t limit = 64, std::size_t waitingLimit = 256);
    ~ToolCallThreads();

    ToolCallThreads(const ToolCallThreads&) = delete;
    ToolCallThreads& operator=(const ToolCallThreads&) = delete;

    // Returns at once, whether the work starts now or waits its turn. False, with the work
    // not taken, when `waitingLimit` pieces already wait.
    bool start(std::function<void()> work);
    // Returns once every started work, queued ones included, has finished and its thread is
    // joined.
    void waitForAll();

private:
    void runThenTakeNext(std::uint64_t id, std::function<void()> work);
    void joinFinished() PLOVERKIT_REQUIRES(mutex_);

    const std::size_t limit_;
    const std::size_t waitingLimit_;
    Mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::thread> running_ PLOVERKIT_GUARDED_BY(mutex_);
    std::deque<std::function<void()>> waiting_ PLOVERKIT_GUARDED_BY(mutex_);
    std::vector<std::thread> finished_ PLOVERKIT_GUARDED_BY(mutex_);
    std::uint64_t nextId_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
};

} // namespace ploverkit
