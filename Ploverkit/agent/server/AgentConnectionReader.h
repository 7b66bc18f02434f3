#pragma once

#include "Ploverkit/agent/server/ConnectionRegistry.h"
#include "Ploverkit/agent/server/RequestLineCollector.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace ploverkit {

// One thread that accepts the agent socket's connections and reads each one's request line
// without blocking, so that idle or slow clients never hold up a complete request from
// another. A complete line goes to `deliver`; a line that is too large, arrives too slowly
// or cannot be read gets the "didn't understand" answer here, and a connection closed
// without a byte is closed without one.
//
// At most the registry's limit of connections is open at once. When a new one arrives at
// the limit, the connection that has waited longest for its line (and still has no whole
// line) is answered as timed out to make room; when every open connection is past its read
// (waiting for its answer), accepting pauses until one closes, and new clients wait in the
// listen backlog.
class AgentConnectionReader {
public:
    using Clock = std::chrono::steady_clock;
    // Runs on the reader thread and must not block. The connection is blocking again, with
    // its send time-out set.
    using Deliver = std::function<void(std::shared_ptr<OpenConnection>, std::string line)>;

    struct Settings {
        double receiveTimeoutSeconds = 10;
        double sendTimeoutSeconds = 10;
        std::size_t lineCap = 0;
    };

    AgentConnectionReader(UniqueFd epollFd, int listeningFd,
                          std::shared_ptr<ConnectionRegistry> registry, Settings settings,
                          Deliver deliver);
    ~AgentConnectionReader();

    AgentConnectionReader(const AgentConnectionReader&) = delete;
    AgentConnectionReader& operator=(const AgentConnectionReader&) = delete;

    // Serves until the registry stops.
    void run();

private:
    struct Pending {
        std::shared_ptr<OpenConnection> connection;
        RequestLineCollector collector;
        Clock::time_point deadline;
        std::uint64_t order;
    };
    using PendingMap = std::unordered_map<int, Pending>;

    void acceptWaiting();
    bool connectionWaiting() const;
    // At the limit: ends the longest wait for a line that is still incomplete. False when
    // every open connection is past its read.
    bool makeRoom();
    void admit(UniqueFd fd);
    void readFrom(int fd);
    void expireOverdue();
    void setAccepting(bool accepting);
    int nextTimeoutMilliseconds() const;

    void handOver(PendingMap::iterator pending, std::string line);
    void refuse(PendingMap::iterator pending, const AgentResponse& answer);
    void forget(PendingMap::iterator pending);

    const UniqueFd epollFd_;
    const int listeningFd_;
    const std::shared_ptr<ConnectionRegistry> registry_;
    const Settings settings_;
    const Deliver deliver_;
    PendingMap pending_;
    // Oldest first: each deadline is its accept time plus one fixed time-out.
    std::map<std::uint64_t, int> byAge_;
    std::uint64_t nextOrder_ = 0;
    bool accepting_ = true;
    Clock::time_point acceptPausedUntil_{};
    std::unique_ptr<char[]> chunk_;
};

} // namespace ploverkit
