#include "Ploverkit/agent/mcp/ToolCallThreads.h"

#include <utility>

namespace ploverkit {

ToolCallThreads::ToolCallThreads(std::size_t limit)
    : limit_(limit == 0 ? 1 : limit) {}

ToolCallThreads::~ToolCallThreads() {
    waitForAll();
}

void ToolCallThreads::start(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_.size() < limit_; });
    joinFinished(lock);
    const std::uint64_t id = nextId_++;
    // The thread cannot finish its bookkeeping before it is in `running_`: that needs the
    // lock held here.
    running_.emplace(id, std::thread([this, id, work = std::move(work)] {
                         try {
                             work();
                         } catch (...) {
                             // A failed call must still leave the count.
                         }
                         const std::lock_guard done(mutex_);
                         auto self = running_.find(id);
                         finished_.push_back(std::move(self->second));
                         running_.erase(self);
                         changed_.notify_all();
                     }));
}

void ToolCallThreads::waitForAll() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_.empty(); });
    joinFinished(lock);
}

void ToolCallThreads::joinFinished(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> done = std::exchange(finished_, {});
    // A finished thread may still be returning from its last statement; join without the
    // lock, which it no longer needs.
    lock.unlock();
    for (std::thread& thread : done)
        thread.join();
    lock.lock();
}

} // namespace ploverkit
