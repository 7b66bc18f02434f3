#pragma once

#include "Ploverkit/agent/server/AgentResponder.h"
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

// Handles one decoded request on the main thread. It must not block: a request that takes
// time keeps the responder and calls it when its answer is ready.
using AgentRequestHandler = std::function<void(const AgentRequest&, AgentResponder)>;

// Listens on the agent socket for connections of this user. One reader thread accepts them
// and collects each one's request line without blocking; a worker decodes it, the handler
// answers on the main thread, and a worker writes the answer before closing the connection.
// While the handler holds a request, a client that hangs up is reported through the
// responder's peer.
class AgentSocketServer {
public:
    struct Settings {
        double sendTimeoutSeconds = 10;
        // How long a connection may take to send its whole request line.
        double receiveTimeoutSeconds = 10;
        // Threads that decode requests and write answers at the same time.
        std::size_t workerLimit = 64;
        // Connections open at once, each one descriptor. At the limit, the one that has
        // waited longest for its request line is answered as timed out to make room; when
        // none is still being read, new clients wait in the listen backlog.
        std::size_t connectionLimit = 512;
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

    const std::string path_;
    const AgentRequestHandler handler_;
    const Settings settings_;
    // Present while running; what workers, posted requests and responders share.
    std::shared_ptr<Shared> shared_;
    UniqueFd lockFd_;
    UniqueFd listeningFd_;
    std::thread readerThread_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
};

} // namespace ploverkit
