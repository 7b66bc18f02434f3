#pragma once

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace ploverkit {

// Watches connections whose request is with the handler, and reports the ones whose client
// hangs up (closes its end) before the answer is written. A client that only shuts down its
// sending side still waits for its answer and is not reported. One thread for all of them.
class PeerHangUpWatcher {
public:
    using Ticket = std::uint64_t;

    PeerHangUpWatcher();
    // Stops the thread; nothing is reported after that.
    ~PeerHangUpWatcher();
    PeerHangUpWatcher(const PeerHangUpWatcher&) = delete;
    PeerHangUpWatcher& operator=(const PeerHangUpWatcher&) = delete;

    // Watches `fd` until unwatch(). `owner` keeps the descriptor open (and its number from
    // being reused) while the watcher looks at it. `hungUp` runs at most once, on the
    // watcher's thread, and the watch ends with it.
    Ticket watch(int fd, std::shared_ptr<const void> owner, std::function<void()> hungUp);
    // Ends a watch; nothing is reported for it afterwards. Any thread.
    void unwatch(Ticket ticket);
    // Ends every watch and the thread. Any thread but the watcher's.
    void stop();

private:
    struct Watch {
        int fd;
        std::shared_ptr<const void> owner;
        std::function<void()> hungUp;
    };

    void run();
    void wake();

    Mutex mutex_;
    std::map<Ticket, Watch> watches_ PLOVERKIT_GUARDED_BY(mutex_);
    Ticket nextTicket_ PLOVERKIT_GUARDED_BY(mutex_) = 1;
    bool stopped_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    UniqueFd wakeFd_;
    std::thread thread_;
};

} // namespace ploverkit
