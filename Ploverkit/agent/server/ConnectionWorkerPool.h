#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace ploverkit {

// A bounded set of threads for blocking connection work. Threads are started as work
// arrives, up to `workerLimit`; work beyond that waits in a queue, which the number of open
// connections bounds. Urgent work (answers that are ready to write) runs before the rest.
// A job that throws ends only itself: what it owns is released and the thread goes on.
class ConnectionWorkerPool {
public:
    explicit ConnectionWorkerPool(std::size_t workerLimit);
    ~ConnectionWorkerPool();

    ConnectionWorkerPool(const ConnectionWorkerPool&) = delete;
    ConnectionWorkerPool& operator=(const ConnectionWorkerPool&) = delete;

    // Neither waits, so the connection reader and the main thread may call them. False once
    // the pool is closed; the job is then destroyed unrun.
    bool submit(std::function<void()> job);
    bool submitUrgent(std::function<void()> job);

    // Refuses new work, drops queued work unrun and wakes every waiter. Running jobs finish.
    void close();

    // Closes, then waits for the running jobs and their threads.
    void join();

private:
    void enqueue(std::function<void()> job, bool urgent) PLOVERKIT_REQUIRES(mutex_);
    void workerLoop();

    const std::size_t workerLimit_;
    Mutex mutex_;
    std::condition_variable workAvailable_;
    std::deque<std::function<void()>> urgentJobs_ PLOVERKIT_GUARDED_BY(mutex_);
    std::deque<std::function<void()>> jobs_ PLOVERKIT_GUARDED_BY(mutex_);
    std::vector<std::thread> workers_ PLOVERKIT_GUARDED_BY(mutex_);
    std::size_t idleWorkers_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    bool closed_ PLOVERKIT_GUARDED_BY(mutex_) = false;
};

} // namespace ploverkit
