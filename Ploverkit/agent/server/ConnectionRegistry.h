#pragma once

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cstddef>
#include <memory>
#include <set>

namespace ploverkit {

// The agent connections that are open right now, from accept to close, so that their
// number stays bounded and stopping can end the blocking reads and writes still under way.
// A descriptor leaves the set and is closed under one lock, so stopping never shuts down a
// number that has been reused. Its wake descriptor tells the connection reader that the
// server is stopping, or that there is room again after it paused accepting.
class ConnectionRegistry {
public:
    // `limit` connections may be open at once.
    explicit ConnectionRegistry(std::size_t limit);

    ConnectionRegistry(const ConnectionRegistry&) = delete;
    ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

    // False when the eventfd behind the wake descriptor could not be made.
    bool isUsable() const { return wake_.isValid(); }

    // Counts the connection in. False once stopping has begun.
    bool track(int fd);
    // Counts the connection out and closes it.
    void closeTracked(UniqueFd& fd);

    bool isFull();
    // Signals the wake descriptor once a connection closes and there is room again.
    void wakeWhenRoom();

    // Readable when stopping has begun or room was asked for and came.
    int wakeFd() const { return wake_.get(); }
    void clearWake();

    void shutDownAll();
    bool isStopped();

private:
    void signal();

    const std::size_t limit_;
    UniqueFd wake_;
    Mutex mutex_;
    std::set<int> open_ PLOVERKIT_GUARDED_BY(mutex_);
    bool stopped_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    bool roomWanted_ PLOVERKIT_GUARDED_BY(mutex_) = false;
};

// One accepted connection, counted in the registry; closed when the last owner lets go.
class OpenConnection {
public:
    OpenConnection(UniqueFd fd, std::shared_ptr<ConnectionRegistry> registry)
        : fd_(std::move(fd))
        , registry_(std::move(registry)) {}
    ~OpenConnection() { registry_->closeTracked(fd_); }

    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;

    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::shared_ptr<ConnectionRegistry> registry_;
};

} // namespace ploverkit
