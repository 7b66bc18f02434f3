#include "Ploverkit/runs/session/SerialWorkQueue.h"

namespace ploverkit {

SerialWorkQueue::SerialWorkQueue(std::chrono::milliseconds idleLinger)
    : idleLinger_(idleLinger) {}

SerialWorkQueue::~SerialWorkQueue() {
    std::map<Key, std::function<void()>> dropped;
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        dropped.swap(items_);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // An item that destroys its own queue cannot wait for itself.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // `dropped` is released here, outside the lock.
}

void SerialWorkQueue::post(std::function<void()> work) {
    postAfter(std::chrono::nanoseconds::zero(), std::move(work));
}

void SerialWorkQueue::postAfter(std::chrono::nanoseconds delay, std::function<void()> work) {
    if (delay < std::chrono::nanoseconds::zero())
        delay = std::chrono::nanoseconds::zero();
    const Clock::time_point due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    MutexLock lock(mutex_);
    if (stopping_)
        return;
    items_.emplace(Key{due, nextSequence_++}, std::move(work));
    if (!threadRunning_) {
        // A thread that ended for lack of work has already left its loop.
        if (thread_.joinable())
            thread_.join();
        thread_ = std::thread([this] { runItems(); });
        threadRunning_ = true;
    }
    wake_.notify_one();
}

void SerialWorkQueue::runItems() {
    MutexLock lock(mutex_);
    while (!stopping_) {
        if (items_.empty()) {
            const bool woken =
                lock.waitFor(wake_, idleLinger_, [this]() PLOVERKIT_REQUIRES(mutex_) {
                    return stopping_ || !items_.empty();
                });
            if (!woken)
                break;
            continue;
        }
        const auto first = items_.begin();
        if (first->first.first > Clock::now()) {
            lock.waitUntil(wake_, first->first.first);
            continue;
        }
        std::function<void()> work = std::move(first->second);
        items_.erase(first);
        lock.unlock();
        work();
        work = nullptr; // captures are released before the lock is taken again
        lock.lock();
    }
    threadRunning_ = false;
}

} // namespace ploverkit
