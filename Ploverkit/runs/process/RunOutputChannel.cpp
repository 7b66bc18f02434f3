#include "Ploverkit/runs/process/RunOutputChannel.h"

#include <utility>

namespace ploverkit {

RunOutputChannel::RunOutputChannel(std::size_t limit)
    : limit_(limit) {}

bool RunOutputChannel::append(std::string_view chunk, const std::function<void()>& scheduleDrain) {
    std::unique_lock lock(mutex_);
    if (shouldStopLocked())
        return false;
    const bool wasEmpty = pending_.empty();
    pending_.append(chunk);
    if (wasEmpty && scheduleDrain)
        scheduleDrain();
    if (pending_.size() > limit_ && !closed_) {
        const auto waitStart = std::chrono::steady_clock::now();
        changed_.wait(lock, [&] { return pending_.size() <= limit_ || closed_; });
        // Time spent waiting for the main thread is not the reader's: it doesn't count
        // against the reading deadline.
        if (readingDeadline_)
            *readingDeadline_ += std::chrono::steady_clock::now() - waitStart;
    }
    return !shouldStopLocked();
}

std::string RunOutputChannel::takePending() {
    std::string taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
    }
    changed_.notify_all();
    return taken;
}

void RunOutputChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void RunOutputChannel::limitReading(std::chrono::milliseconds allowance) {
    std::lock_guard lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + allowance;
    if (!readingDeadline_ || deadline < *readingDeadline_)
        readingDeadline_ = deadline;
}

void RunOutputChannel::markReaderFinished() {
    {
        std::lock_guard lock(mutex_);
        readerFinished_ = true;
    }
    changed_.notify_all();
}

bool RunOutputChannel::waitForReaderFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return readerFinished_; });
}

bool RunOutputChannel::shouldStopLocked() const {
    return closed_ || (readingDeadline_ && std::chrono::steady_clock::now() >= *readingDeadline_);
}

} // namespace ploverkit
