#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ploverkit {

// Runs each piece of work on a thread of its own, so that slow calls run side by side, and
// counts them until they finish. Every thread is joined: finished ones when the next work
// starts, the rest by `waitForAll` or the destructor. At most `limit` run at once; `start`
// waits for a free place beyond that.
class ToolCallThreads {
public:
    explicit ToolCallThreads(std::size_t limit = 64);
    ~ToolCallThreads();

    ToolCallThreads(const ToolCallThreads&) = delete;
    ToolCallThreads& operator=(const ToolCallThreads&) = delete;

    void start(std::function<void()> work);
    // Returns once every started work has finished and its thread is joined.
    void waitForAll();

private:
    void joinFinished(std::unique_lock<std::mutex>& lock);

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::thread> running_;
    std::vector<std::thread> finished_;
    std::uint64_t nextId_ = 0;
};

} // namespace ploverkit
