#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace ploverkit {

// Runs work items one at a time, in order, on a background thread of its own. Items may
// be delayed; items due at the same time run in the order they were posted. The thread
// starts with the first item and ends after a while without work, so an idle queue costs
// no thread.
//
// Destroying the queue drops the items that have not started, waits for the one that is
// running (items are expected to be short) and ends the thread.
class SerialWorkQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialWorkQueue(std::chrono::milliseconds idleLinger = std::chrono::seconds(2));
    ~SerialWorkQueue();

    SerialWorkQueue(const SerialWorkQueue&) = delete;
    SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

    // Thread-safe; work posted during or after destruction is dropped.
    void post(std::function<void()> work);
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work);

private:
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    void runItems();

    const std::chrono::milliseconds idleLinger_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, std::function<void()>> items_ PLOVERKIT_GUARDED_BY(mutex_);
    std::uint64_t nextSequence_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    bool stopping_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    bool threadRunning_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    // Started and joined under the mutex; the destructor, once stopping, joins it alone.
    std::thread thread_;
};

} // namespace ploverkit
