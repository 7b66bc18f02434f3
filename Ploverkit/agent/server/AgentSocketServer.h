#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>

namespace ploverkit {

// Delivers the answer to one request. Call it once, on the main thread, now or later; a
// responder that is dropped without being called closes the connection without an answer.
using AgentResponder = std::function<void(AgentResponse)>;

// Handles one decoded request on the main thread. It must not block: a request that takes
// time keeps the responder and calls it when its answer is ready.
using AgentRequestHandler = std::function<void(const AgentRequest&, AgentResponder)>;

// Listens on the agent socket for connections of this user, reads one request line per
// connection on a worker thread, hands the request to the handler on the main thread and
// writes its answer back on a worker before closing the connection.
class AgentSocketServer {
public:
    struct Settings {
        double sendTimeoutSeconds = 10;
        // How long a connection may take to send its request line.
        double receiveTimeoutSeconds = 10;
        // Threads that read requests and write answers at the same time.
        std::size_t workerLimit = 64;
        // Accepted connections that may wait for a worker before accepting pauses.
        std::size_t pendingConnectionLimit = 1024;
    };

    AgentSocketServer(std::string path, AgentRequestHandler handler);
    AgentSocketServer(std::string path, AgentRequestHandler handler, Settings settings);
    // Stops the server if it is still running.
    ~AgentSocketServer();

    AgentSocketServer(const AgentSocketServer&) = delete;
    AgentSocketServer& operator=(const AgentSocketServer&) = delete;

    // Creates the socket file and starts accepting. Called once, on the main thread. Fails
    // with inUse while another copy holds the socket.
    Expected<void, AgentSocketError> start();

    // Stops accepting, ends the connections still open, and removes the socket file while
    // it is still this server's. Main thread. Does nothing when the server is not running.
    void stop();

    const std::string& path() const { return path_; }
    bool isRunning() const { return listeningFd_.isValid(); }

private:
    struct Shared;

    static void acceptLoop(Shared& shared, int listeningFd, int wakeFd);

    const std::string path_;
    const AgentRequestHandler handler_;
    const Settings settings_;
    // Present while running; what workers, posted requests and responders share.
    std::shared_ptr<Shared> shared_;
    UniqueFd lockFd_;
    UniqueFd listeningFd_;
    UniqueFd wakeFd_;
    std::thread acceptThread_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
};

} // namespace ploverkit
