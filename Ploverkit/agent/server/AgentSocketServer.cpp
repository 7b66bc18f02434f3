#include "Ploverkit/agent/server/AgentSocketServer.h"

#include "Ploverkit/agent/server/AgentConnectionReader.h"
#include "Ploverkit/agent/server/AgentSocketFolder.h"
#include "Ploverkit/agent/server/AgentSocketReplies.h"
#include "Ploverkit/agent/server/ConnectionRegistry.h"
#include "Ploverkit/agent/server/ConnectionWorkerPool.h"
#include "Ploverkit/agent/server/PeerHangUpWatcher.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/runs/session/MainQueue.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr int listenBacklog = 16;

// Holds a connection until its answer is handed over; the first answer takes it. Until
// then its client's hang-up is watched for.
class ReplySlot {
public:
    explicit ReplySlot(std::shared_ptr<OpenConnection> connection)
        : connection_(std::move(connection)) {}
    ~ReplySlot() { stopWatching(); }

    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // Reports, on the main thread, that the client hung up before the answer.
    void watchHangUp(const std::shared_ptr<PeerHangUpWatcher>& watcher,
                     const std::shared_ptr<AgentPeer>& peer) {
        MutexLock lock(mutex_);
        watcher_ = watcher;
        ticket_ =
            watcher->watch(connection_->fd(), connection_, [weak = std::weak_ptr<AgentPeer>(peer)] {
                postToMainQueue([weak] {
                    if (const auto client = weak.lock())
                        client->reportHungUp();
                });
            });
    }

    std::shared_ptr<OpenConnection> take() {
        stopWatching();
        MutexLock lock(mutex_);
        return std::exchange(connection_, nullptr);
    }

private:
    void stopWatching() {
        MutexLock lock(mutex_);
        if (const auto watcher = std::exchange(watcher_, {}).lock())
            watcher->unwatch(ticket_);
    }

    Mutex mutex_;
    std::shared_ptr<OpenConnection> connection_ PLOVERKIT_GUARDED_BY(mutex_);
    std::weak_ptr<PeerHangUpWatcher> watcher_ PLOVERKIT_GUARDED_BY(mutex_);
    PeerHangUpWatcher::Ticket ticket_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
};

} // namespace

struct AgentSocketServer::Shared : std::enable_shared_from_this<Shared> {
    Shared(AgentRequestHandler requestHandler, Settings serverSettings)
        : handler(std::move(requestHandler))
        , settings(serverSettings)
        , registry(std::make_shared<ConnectionRegistry>(serverSettings.connectionLimit))
        , pool(serverSettings.workerLimit) {}

    // Reader thread: a complete line goes to a worker, so decoding never holds up reading.
    void deliver(std::shared_ptr<OpenConnection> connection, std::string line) {
        (void)pool.submit(
            [this, connection = std::move(connection), line = std::move(line)]() mutable {
                serve(std::move(connection), line);
            });
    }

    // Worker thread: decodes one request, then hands it to the main thread.
    void serve(std::shared_ptr<OpenConnection> connection, const std::string& line) {
        auto request = sharedAgentDecoder().decode<AgentRequest>(line);
        if (!request) {
            writeReply(didNotUnderstandAnswer(request.error().description), connection->fd());
            return;
        }
        auto slot = std::make_shared<ReplySlot>(std::move(connection));
        auto peer = std::make_shared<AgentPeer>();
        slot->watchHangUp(hangUps, peer);
        postToMainQueue([weak = weak_from_this(), request = std::move(request).value(),
                         slot = std::move(slot), peer = std::move(peer)]() mutable {
            const auto shared = weak.lock();
            if (!shared || shared->registry->isStopped())
                return;
            try {
                shared->handler(request, shared->makeResponder(std::move(slot), std::move(peer)));
            } catch (...) {
                // A handler that fails drops its responder, which closes the connection
                // without an answer; the other requests and the application go on.
            }
        });
    }

    // Main thread: the answer's write goes to a worker so a slow reader never holds up the
    // main thread.
    AgentResponder makeResponder(std::shared_ptr<ReplySlot> slot, std::shared_ptr<AgentPeer> peer) {
        auto answer = [weak = weak_from_this(), slot](AgentResponse response) {
            auto taken = slot->take();
            const auto shared = weak.lock();
            if (!taken || !shared)
                return;
            (void)shared->pool.submitUrgent(
                [taken = std::move(taken), response = std::move(response)] {
                    writeReply(response, taken->fd());
                });
        };
        return AgentResponder(std::move(answer), std::move(peer));
    }

    const AgentRequestHandler handler;
    const Settings settings;
    const std::shared_ptr<ConnectionRegistry> registry;
    ConnectionWorkerPool pool;
    const std::shared_ptr<PeerHangUpWatcher> hangUps = std::make_shared<PeerHangUpWatcher>();
};

AgentSocketServer::AgentSocketServer(std::string path, AgentRequestHandler handler)
    : AgentSocketServer(std::move(path), std::move(handler), Settings{}) {}

AgentSocketServer::AgentSocketServer(std::string path, AgentRequestHandler handler,
                                     Settings settings)
    : path_(std::move(path))
    , handler_(std::move(handler))
    , settings_(settings) {}

AgentSocketServer::~AgentSocketServer() {
    stop();
}

Expected<void, AgentSocketError> AgentSocketServer::start() {
    if (isRunning())
        return {};
    if (auto prepared = prepareAgentSocketFolder(path_); !prepared)
        return prepared;
    auto lock = lockAgentSocketPath(path_);
    if (!lock)
        return unexpected(lock.error());
    if (auto probe = connectAgentSocket(path_))
        return unexpected(AgentSocketError::of(AgentSocketError::Kind::inUse));

    // A socket left by an earlier run goes; anything else at the path stays, and the bind
    // below reports it.
    struct stat leftover {};
    if (::lstat(path_.c_str(), &leftover) == 0 && S_ISSOCK(leftover.st_mode))
        (void)::unlink(path_.c_str());

    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening)
        return unexpected(AgentSocketError::systemCall("socket", errno));
    const auto address = makeSocketAddress(path_);
    if (!address)
        return unexpected(address.error());
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return unexpected(AgentSocketError::inSocketFolder(path_, "bind", errno));
    (void)::chmod(path_.c_str(), 0600);
    if (::listen(listening.get(), listenBacklog) != 0) {
        const int number = errno;
        (void)::unlink(path_.c_str());
        return unexpected(AgentSocketError::systemCall("listen", number));
    }
    struct stat created {};
    if (::stat(path_.c_str(), &created) == 0) {
        socketDevice_ = created.st_dev;
        socketInode_ = created.st_ino;
    }
    UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
    auto shared = std::make_shared<Shared>(handler_, settings_);
    if (!epoll || !shared->registry->isUsable()) {
        const int number = errno;
        (void)::unlink(path_.c_str());
        return unexpected(
            AgentSocketError::systemCall(epoll ? "eventfd" : "epoll_create1", number));
    }

    lockFd_ = std::move(lock).value();
    listeningFd_ = std::move(listening);
    shared_ = std::move(shared);
    auto reader = std::make_unique<AgentConnectionReader>(
        std::move(epoll), listeningFd_.get(), shared_->registry,
        AgentConnectionReader::Settings{settings_.receiveTimeoutSeconds,
                                        settings_.sendTimeoutSeconds, agentRequestSizeCap},
        [shared = shared_.get()](std::shared_ptr<OpenConnection> connection, std::string line) {
            shared->deliver(std::move(connection), std::move(line));
        });
    readerThread_ = std::thread([reader = std::move(reader)] { reader->run(); });
    return {};
}

void AgentSocketServer::stop() {
    if (!listeningFd_)
        return;
    // Connections ended by stopping are no client's hang-up.
    shared_->hangUps->stop();
    // Wakes the reader, which closes the connections it is still reading as it ends.
    shared_->registry->shutDownAll();
    readerThread_.join();
    shared_->pool.join();
    // Requests still with the handler find the server gone and close their connections.
    shared_.reset();
    listeningFd_.reset();

    // Another copy may have put its own socket file here since; that one stays.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == socketDevice_ &&
        current.st_ino == socketInode_)
        (void)::unlink(path_.c_str());
    lockFd_.reset();
}

} // namespace ploverkit
