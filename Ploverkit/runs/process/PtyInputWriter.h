#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <cstddef>
#include <mutex>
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
    int flushLocked();
    int ensureWriterLocked();
    void runWriter();
    void wakeWriter() const;

    const int master_;
    mutable std::mutex mutex_;
    std::string pending_;
    std::size_t written_ = 0; // bytes at the front of pending_ already written
    bool stopping_ = false;
    UniqueFd wake_;
    std::thread writer_;
};

} // namespace ploverkit
