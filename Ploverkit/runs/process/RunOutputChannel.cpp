/*
 * Hands a run's output from its reader thread to the main thread under one mutex and condition
 * variable. append adds to a string whose taken front is marked by pendingStart_, asks for a drain
 * when it goes from empty to not, and blocks past the limit. takePending and takePendingSlice
 * remove bytes and notify. close and an expired reading deadline both make append return false.
 */
#include "Ploverkit/runs/process/RunOutputChannel.h"

#include <algorithm>
#include <utility>

namespace ploverkit {

RunOutputChannel::RunOutputChannel(std::size_t limit)
    : limit_(limit) {}

bool RunOutputChannel::append(std::string_view chunk, const std::function<void()>& scheduleDrain) {
    MutexLock lock(mutex_);
    if (shouldStopLocked())
        return false;
    const bool wasEmpty = pendingSizeLocked() == 0;
    pending_.append(chunk);
    // Only the change from empty asks, so one drain serves a whole batch.
    if (wasEmpty && scheduleDrain)
        scheduleDrain();
    // The chunk is already in, so pending can exceed the limit by up to one chunk before the wait.
    if (pendingSizeLocked() > limit_ && !closed_) {
        const auto waitStart = std::chrono::steady_clock::now();
        lock.wait(changed_, [&]() PLOVERKIT_REQUIRES(mutex_) {
            return pendingSizeLocked() <= limit_ || closed_;
        });
        // Time spent waiting for the main thread is not the reader's: it doesn't count
        // against the reading deadline.
        if (readingDeadline_)
            *readingDeadline_ += std::chrono::steady_clock::now() - waitStart;
    }
    // Checked again after the wait, since close or the deadline may have come meanwhile.
    return !shouldStopLocked();
}

std::string RunOutputChannel::takePending() {
    std::string taken;
    {
        MutexLock lock(mutex_);
        taken.swap(pending_);
        // Swapping leaves pending_ empty; only the not-yet-taken tail is returned.
        taken.erase(0, pendingStart_);
        pendingStart_ = 0;
    }
    changed_.notify_all();
    return taken;
}

bool RunOutputChannel::takePendingSlice(std::size_t maxBytes, std::string& slice) {
    bool more = false;
    bool readerMayGoOn = false;
    {
        MutexLock lock(mutex_);
        // E.g. limit 1000, 3000 pending, maxBytes 1200: 1200 are taken, start 1200 passes the
        // limit so the front is erased, 1800 remain and the reader is not woken.
        const std::size_t count = std::min(maxBytes, pendingSizeLocked());
        slice.assign(pending_, pendingStart_, count);
        pendingStart_ += count;
        if (pendingStart_ == pending_.size()) {
            pending_.clear(); // keeps its storage for the next batch
            pendingStart_ = 0;
        } else if (pendingStart_ > limit_) {
            // The front already taken is dropped now and then, never a slice at a time.
            pending_.erase(0, pendingStart_);
            pendingStart_ = 0;
        }
        more = pendingSizeLocked() > 0;
        // A waiting reader is woken only once it may append again, not for every slice.
        readerMayGoOn = pendingSizeLocked() <= limit_;
    }
    if (readerMayGoOn)
        changed_.notify_all();
    return more;
}

void RunOutputChannel::close() {
    {
        MutexLock lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void RunOutputChannel::limitReading(std::chrono::milliseconds allowance) {
    MutexLock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + allowance;
    // A later call only brings the deadline earlier, never pushes it back.
    if (!readingDeadline_ || deadline < *readingDeadline_)
        readingDeadline_ = deadline;
}

void RunOutputChannel::markReaderFinished() {
    {
        MutexLock lock(mutex_);
        readerFinished_ = true;
    }
    changed_.notify_all();
}

bool RunOutputChannel::waitForReaderFinished(std::chrono::milliseconds timeout) {
    MutexLock lock(mutex_);
    return lock.waitFor(changed_, timeout,
                        [&]() PLOVERKIT_REQUIRES(mutex_) { return readerFinished_; });
}

bool RunOutputChannel::shouldStopLocked() const {
    return closed_ || (readingDeadline_ && std::chrono::steady_clock::now() >= *readingDeadline_);
}

} // namespace ploverkit
