/*
 * Runs jobs from two queues on threads started lazily under one mutex. enqueue adds a thread only
 * when queued jobs outnumber idle workers and the limit allows it. Each worker takes urgent jobs
 * first. close sets closed_ and empties both queues, after which workers return at their next
 * wake. join then collects the threads.
 */
#include "Ploverkit/agent/server/ConnectionWorkerPool.h"

namespace ploverkit {

ConnectionWorkerPool::ConnectionWorkerPool(std::size_t workerLimit)
    : workerLimit_(workerLimit > 0 ? workerLimit : 1) {}

ConnectionWorkerPool::~ConnectionWorkerPool() {
    join();
}

bool ConnectionWorkerPool::submit(std::function<void()> job) {
    MutexLock lock(mutex_);
    if (closed_)
        return false;
    enqueue(std::move(job), false);
    return true;
}

bool ConnectionWorkerPool::submitUrgent(std::function<void()> job) {
    MutexLock lock(mutex_);
    if (closed_)
        return false;
    enqueue(std::move(job), true);
    return true;
}

void ConnectionWorkerPool::enqueue(std::function<void()> job, bool urgent) {
    (urgent ? urgentJobs_ : jobs_).push_back(std::move(job));
    const std::size_t queued = urgentJobs_.size() + jobs_.size();
    // For example, two idle workers and three queued jobs start a third thread, provided the count
    // is still below the limit.
    if (idleWorkers_ < queued && workers_.size() < workerLimit_)
        workers_.emplace_back([this] { workerLoop(); });
    workAvailable_.notify_one();
}

void ConnectionWorkerPool::close() {
    std::deque<std::function<void()>> dropped;
    std::deque<std::function<void()>> droppedUrgent;
    {
        MutexLock lock(mutex_);
        closed_ = true;
        dropped.swap(jobs_);
        droppedUrgent.swap(urgentJobs_);
    }
    workAvailable_.notify_all();
    // The dropped jobs are destroyed here, outside the lock: they may own connections.
}

void ConnectionWorkerPool::join() {
    close();
    std::vector<std::thread> workers;
    {
        MutexLock lock(mutex_);
        // The threads are swapped out under the lock and joined outside it, because running
        // workers need the mutex to leave their loop.
        workers.swap(workers_);
    }
    for (std::thread& worker : workers)
        worker.join();
}

void ConnectionWorkerPool::workerLoop() {
    MutexLock lock(mutex_);
    for (;;) {
        // idleWorkers_ counts waiting workers, and enqueue reads it to decide whether a new thread
        // is needed.
        ++idleWorkers_;
        lock.wait(workAvailable_, [this]() PLOVERKIT_REQUIRES(mutex_) {
            return closed_ || !urgentJobs_.empty() || !jobs_.empty();
        });
        --idleWorkers_;
        // closed_ is checked before the queues, so a woken worker leaves even if work is queued.
        if (closed_)
            return;
        std::function<void()> job;
        if (!urgentJobs_.empty()) {
            job = std::move(urgentJobs_.front());
            urgentJobs_.pop_front();
        } else {
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released while the job runs, so other workers and submitters can proceed.
        lock.unlock();
        try {
            job();
        } catch (...) {
            // The job's connection closes as its owner goes; the worker and the server go on.
        }
        job = nullptr; // release what the job owns before taking the lock again
        lock.lock();
    }
}

} // namespace ploverkit
