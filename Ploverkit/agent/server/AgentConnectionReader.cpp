/*
 * Runs one epoll loop that accepts connections on the listening socket and reads each one's
 * request line without blocking. Each admitted connection sits in pending_, keyed by descriptor,
 * and in byAge_, keyed by an increasing order number; admit and forget are the only places that
 * change the two maps, and they change them together. A connection leaves through handOver (a
 * whole line, passed to deliver_ on a blocking socket), through refuse (an answer written without
 * waiting) or through forget alone (closed silently). Accepting is switched on and off by changing
 * the listening socket's epoll interest. The wait time-out is the earliest read deadline or the
 * end of an accept pause.
 */
#include "Ploverkit/agent/server/AgentConnectionReader.h"

#include "Ploverkit/agent/server/AgentSocketReplies.h"
#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr std::size_t readChunkSize = 65'536;
constexpr int eventsPerWait = 64;
// Out of descriptors or memory: accepting pauses this long, reading goes on.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(100);

// SO_PEERCRED gives the connecting process's credentials. A failed call or a short result counts
// as another user.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

// NaN, infinite and negative values become zero, and anything above one day is capped: -3 gives 0
// s, and 100,000 gives 86,400 s.
AgentConnectionReader::Clock::duration durationOf(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    seconds = std::min(seconds, 86'400.0);
    return std::chrono::duration_cast<AgentConnectionReader::Clock::duration>(
        std::chrono::duration<double>(seconds));
}

void makeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

AgentConnectionReader::AgentConnectionReader(UniqueFd epollFd, int listeningFd,
                                             std::shared_ptr<ConnectionRegistry> registry,
                                             Settings settings, Deliver deliver)
    : epollFd_(std::move(epollFd))
    , listeningFd_(listeningFd)
    , registry_(std::move(registry))
    , settings_(settings)
    , deliver_(std::move(deliver))
    , chunk_(std::make_unique_for_overwrite<char[]>(readChunkSize)) {}

// Connections still being read close with the reader.
AgentConnectionReader::~AgentConnectionReader() = default;

void AgentConnectionReader::run() {
    epoll_event listening{};
    listening.events = EPOLLIN;
    listening.data.fd = listeningFd_;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = registry_->wakeFd();
    if (::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, listeningFd_, &listening) != 0 ||
        ::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, registry_->wakeFd(), &wake) != 0)
        return;

    epoll_event events[eventsPerWait];
    for (;;) {
        const bool paused = Clock::now() < acceptPausedUntil_;
        // Accepts when not paused and either the registry has room or a pending connection could
        // be evicted by makeRoom.
        setAccepting(!paused && (!registry_->isFull() || !byAge_.empty()));
        // The registry is full and nothing is left to evict, so the registry is asked to wake the
        // loop once there is room.
        if (!accepting_ && !paused)
            registry_->wakeWhenRoom();

        const int count =
            ::epoll_wait(epollFd_.get(), events, eventsPerWait, nextTimeoutMilliseconds());
        // After EINTR the count is negative, so the loop skips the events but still expires
        // overdue reads.
        if (count < 0 && errno != EINTR)
            return;
        for (int index = 0; index < count; ++index) {
            const int fd = events[index].data.fd;
            if (fd == registry_->wakeFd()) {
                registry_->clearWake();
                if (registry_->isStopped())
                    return;
            } else if (fd == listeningFd_) {
                acceptWaiting();
            } else {
                readFrom(fd);
            }
        }
        expireOverdue();
    }
}

void AgentConnectionReader::acceptWaiting() {
    while (accepting_) {
        if (registry_->isFull()) {
            // At the limit, a pending connection is evicted only when a client really waits, which
            // a zero-time poll checks.
            if (!connectionWaiting())
                return;
            if (!makeRoom()) {
                setAccepting(false);
                return;
            }
        }
        UniqueFd connection(
            ::accept4(listeningFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Any other error pauses accepting. run turns it back on once acceptPausedUntil_
                // has passed.
                acceptPausedUntil_ = Clock::now() + acceptRetryDelay;
                setAccepting(false);
            }
            return;
        }
        admit(std::move(connection));
    }
}

bool AgentConnectionReader::connectionWaiting() const {
    pollfd listening{listeningFd_, POLLIN, 0};
    return ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN) != 0;
}

bool AgentConnectionReader::makeRoom() {
    while (registry_->isFull() && !byAge_.empty()) {
        const auto [order, fd] = *byAge_.begin();
        // A line that has come meanwhile is handed over, not cut off.
        readFrom(fd);
        // readFrom removes the entry when it hands the connection over or refuses it. Only a
        // connection still waiting for its line is answered as timed out.
        if (byAge_.contains(order))
            refuse(pending_.find(fd), unfinishedRequestAnswer());
    }
    // Returns false when the registry is still full and every connection left has already been
    // handed on.
    return !registry_->isFull();
}

void AgentConnectionReader::admit(UniqueFd fd) {
    // Another user's process is closed without a word.
    if (!peerIsThisUser(fd.get()) || !registry_->track(fd.get()))
        return;
    const int number = fd.get();
    auto connection = std::make_shared<OpenConnection>(std::move(fd), registry_);
    epoll_event readable{};
    readable.events = EPOLLIN | EPOLLRDHUP;
    readable.data.fd = number;
    if (::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, number, &readable) != 0)
        return; // closed unread: the client sees the connection end without an answer
    // Order numbers only grow and every deadline adds the same time-out, so expireOverdue and
    // nextTimeoutMilliseconds only need to look at byAge_'s first entry.
    const std::uint64_t order = nextOrder_++;
    pending_.emplace(number,
                     Pending{std::move(connection), RequestLineCollector(settings_.lineCap),
                             Clock::now() + durationOf(settings_.receiveTimeoutSeconds), order});
    byAge_.emplace(order, number);
}

void AgentConnectionReader::readFrom(int fd) {
    const auto pending = pending_.find(fd);
    if (pending == pending_.end())
        return;
    for (;;) {
        // Keeps reading until a line is complete, the line grows too large, the peer closes or the
        // socket would block.
        const ssize_t count = ::read(fd, chunk_.get(), readChunkSize);
        if (count > 0) {
            const std::string_view chunk(chunk_.get(), static_cast<std::size_t>(count));
            switch (pending->second.collector.add(chunk)) {
            case RequestLineCollector::Progress::complete:
                handOver(pending, pending->second.collector.takeLine());
                return;
            case RequestLineCollector::Progress::tooLarge:
                refuse(pending,
                       didNotUnderstandAnswer(
                           AgentSocketError::of(AgentSocketError::Kind::tooLarge).message()));
                return;
            case RequestLineCollector::Progress::needMore:
                continue;
            }
        }
        if (count == 0) {
            // At end of file the collector either yields one last line or nothing.
            if (auto line = pending->second.collector.finish())
                handOver(pending, std::move(*line));
            else
                forget(pending); // connected and closed without a word, like a probe
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            refuse(pending,
                   didNotUnderstandAnswer(AgentSocketError::systemCall("read", errno).message()));
        return;
    }
}

void AgentConnectionReader::expireOverdue() {
    const auto now = Clock::now();
    while (!byAge_.empty()) {
        // byAge_ and pending_ hold the same connections, so this find succeeds.
        const auto oldest = pending_.find(byAge_.begin()->second);
        // The first entry has the earliest deadline, so the first connection still in time ends
        // the scan.
        if (oldest->second.deadline > now)
            return;
        // refuse removes the entry, so the next turn looks at the new oldest connection.
        refuse(oldest, unfinishedRequestAnswer());
    }
}

void AgentConnectionReader::setAccepting(bool accepting) {
    if (accepting == accepting_)
        return;
    epoll_event listening{};
    listening.events = accepting ? std::uint32_t{EPOLLIN} : std::uint32_t{0};
    listening.data.fd = listeningFd_;
    // accepting_ changes only when epoll took the change, so the flag follows the actual
    // registration.
    if (::epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, listeningFd_, &listening) == 0)
        accepting_ = accepting;
}

int AgentConnectionReader::nextTimeoutMilliseconds() const {
    std::optional<Clock::time_point> next;
    if (!byAge_.empty())
        next = pending_.at(byAge_.begin()->second).deadline;
    if (!accepting_ && acceptPausedUntil_ > Clock::now())
        next = next ? std::min(*next, acceptPausedUntil_) : acceptPausedUntil_;
    if (!next)
        return -1;
    // The value is rounded up, so a deadline 0.3 ms away waits 1 ms instead of waking early with
    // nothing due. The result is clamped to between zero and one day.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 86'400'000));
}

void AgentConnectionReader::handOver(PendingMap::iterator pending, std::string line) {
    // The connection is copied before forget, because forget erases the map entry that holds it.
    std::shared_ptr<OpenConnection> connection = pending->second.connection;
    forget(pending);
    // The answer is written by a worker thread, blocking up to the send time-out.
    makeBlocking(connection->fd());
    setSocketTimeout(connection->fd(), SocketTimeoutOption::send, settings_.sendTimeoutSeconds);
    deliver_(std::move(connection), std::move(line));
}

void AgentConnectionReader::refuse(PendingMap::iterator pending, const AgentResponse& answer) {
    // The answer is written before forget, while the map entry still holds the connection and its
    // descriptor.
    writeReplyWithoutWaiting(answer, pending->second.connection->fd());
    forget(pending);
}

void AgentConnectionReader::forget(PendingMap::iterator pending) {
    (void)::epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, pending->first, nullptr);
    byAge_.erase(pending->second.order);
    pending_.erase(pending);
}

} // namespace ploverkit
