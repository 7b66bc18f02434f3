/*
 * Keeps the set of open descriptors under one mutex. It signals a non-blocking eventfd when
 * stopping starts, or when room returns after the reader asked for it.
 */
#include "Ploverkit/agent/server/ConnectionRegistry.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ploverkit {

ConnectionRegistry::ConnectionRegistry(std::size_t limit)
    : limit_(limit > 0 ? limit : 1)
    , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool ConnectionRegistry::track(int fd) {
    MutexLock lock(mutex_);
    if (stopped_)
        return false;
    open_.insert(fd);
    return true;
}

void ConnectionRegistry::closeTracked(UniqueFd& fd) {
    MutexLock lock(mutex_);
    open_.erase(fd.get());
    fd.reset();
    // Clearing roomWanted_ means one request for room is signalled once, not on every later close.
    if (roomWanted_ && open_.size() < limit_) {
        roomWanted_ = false;
        signal();
    }
}

bool ConnectionRegistry::isFull() {
    MutexLock lock(mutex_);
    return open_.size() >= limit_;
}

void ConnectionRegistry::wakeWhenRoom() {
    MutexLock lock(mutex_);
    if (open_.size() < limit_)
        signal();
    else
        roomWanted_ = true;
}

void ConnectionRegistry::clearWake() {
    // One read drains the eventfd's whole count however many signals came. EFD_NONBLOCK makes it
    // return at once when none is pending.
    std::uint64_t count = 0;
    (void)::read(wake_.get(), &count, sizeof count);
}

void ConnectionRegistry::shutDownAll() {
    MutexLock lock(mutex_);
    stopped_ = true;
    for (const int fd : open_)
        ::shutdown(fd, SHUT_RDWR);
    signal();
}

bool ConnectionRegistry::isStopped() {
    MutexLock lock(mutex_);
    return stopped_;
}

void ConnectionRegistry::signal() {
    const std::uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
}

} // namespace ploverkit
