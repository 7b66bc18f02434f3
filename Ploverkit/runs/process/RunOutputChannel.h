#pragma once

#include "Ploverkit/base/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// What a run's output reader shares with the main thread and the exit waiter: the output
// read but not yet shown, under back-pressure, and whether the reader has finished.
//
// The reader appends each chunk; the first chunk of a batch asks for one drain, and the
// reader then waits while more than `limit` bytes are pending, which in turn stalls the
// child's writes. The main thread takes the pending bytes, in slices or all at once, and
// wakes the reader.
// Once closed (nobody will drain any more) the reader is never held back and is told to
// stop.
class RunOutputChannel {
public:
    explicit RunOutputChannel(std::size_t limit);

    RunOutputChannel(const RunOutputChannel&) = delete;
    RunOutputChannel& operator=(const RunOutputChannel&) = delete;

    // Reader thread. Calls `scheduleDrain` (under the lock) when nothing was pending
    // before. Returns false when the reader should stop: the channel is closed, or the
    // reading deadline has passed.
    bool append(std::string_view chunk, const std::function<void()>& scheduleDrain);

    // Main thread: everything pending, leaving nothing.
    std::string takePending();

    // Main thread: replaces `slice` by the oldest pending bytes, at most `maxBytes` of them.
    // Returns whether bytes are still pending after them; when not, the reader's next
    // chunk asks for a drain again.
    bool takePendingSlice(std::size_t maxBytes, std::string& slice);

    // Refuses further output and releases a waiting reader.
    void close();

    // From now on the reader stops once `allowance` has passed, not counting its waits
    // for the main thread (a descendant that keeps the terminal open and writes cannot
    // hold the run's end back for ever).
    void limitReading(std::chrono::milliseconds allowance);

    void markReaderFinished();
    // Whether the reader finished within `timeout`.
    bool waitForReaderFinished(std::chrono::milliseconds timeout);

private:
    bool shouldStopLocked() const PLOVERKIT_REQUIRES(mutex_);
    std::size_t pendingSizeLocked() const PLOVERKIT_REQUIRES(mutex_) {
        return pending_.size() - pendingStart_;
    }

    const std::size_t limit_;
    mutable Mutex mutex_;
    std::condition_variable changed_;
    // The pending bytes are pending_[pendingStart_, end): slices are taken from the front
    // without moving the rest each time.
    std::string pending_ PLOVERKIT_GUARDED_BY(mutex_);
    std::size_t pendingStart_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    bool closed_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    bool readerFinished_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    std::optional<std::chrono::steady_clock::time_point>
        readingDeadline_ PLOVERKIT_GUARDED_BY(mutex_);
};

} // namespace ploverkit
