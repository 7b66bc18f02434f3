#pragma once

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace ploverkit {

// Input for a child on a non-blocking pseudo-terminal master. `send` writes what the
// terminal takes at once and keeps the rest, in order, for a writer thread that flushes it
// as the terminal drains; so a caller is never held up by a child that isn't reading.
class PtyInputWriter {
public:
    // At most this much input waits for a child that isn't reading, as much as the output
    // side lets wait for the screen.
    static constexpr std::size_t kWaitingLimit = 262'144;

    // `master` is not owned and must outlive the queue.
    explicit PtyInputWriter(int master);
    ~PtyInputWriter();
    PtyInputWriter(const PtyInputWriter&) = delete;
    PtyInputWriter& operator=(const PtyInputWriter&) = delete;

    // Returns 0, or the error number of a write the terminal refused (the bytes not yet
    // written are then dropped). ENOBUFS when the bytes would grow what waits past
    // kWaitingLimit: none of them is taken then, and what waited before stays.
    int send(std::string_view bytes);

private:
    int flushLocked() PLOVERKIT_REQUIRES(mutex_);
    int ensureWriterLocked() PLOVERKIT_REQUIRES(mutex_);
    void runWriter();
    void wakeWriter() const;

    const int master_;
    mutable Mutex mutex_;
    std::string pending_ PLOVERKIT_GUARDED_BY(mutex_);
    // Bytes at the front of pending_ already written.
    std::size_t written_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    bool stopping_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    // Set once, under the mutex, before the writer thread starts; the thread only reads them.
    UniqueFd wake_;
    std::thread writer_;
};

} // namespace ploverkit
