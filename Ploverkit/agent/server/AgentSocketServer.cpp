#include "Ploverkit/agent/server/AgentSocketServer.h"

#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/server/AgentSocketFolder.h"
#include "Ploverkit/agent/server/ConnectionWorkerPool.h"
#include "Ploverkit/runs/session/MainQueue.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr int listenBacklog = 16;
constexpr int acceptRetryMilliseconds = 100;

// The connections that are open right now, so that stopping can end the blocking reads
// and writes still under way. A descriptor leaves the set and is closed under one lock, so
// stopping never shuts down a number that has been reused.
class ConnectionRegistry {
public:
    // False once stopping has begun.
    bool track(int fd) {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        open_.insert(fd);
        return true;
    }

    void closeTracked(UniqueFd& fd) {
        std::lock_guard lock(mutex_);
        open_.erase(fd.get());
        fd.reset();
    }

    void shutDownAll() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (const int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
    }

    bool isStopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::set<int> open_;
    bool stopped_ = false;
};

// One accepted connection; closed when the last owner lets go.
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

// Holds a connection until its answer is handed over; the first answer takes it.
class ReplySlot {
public:
    explicit ReplySlot(std::shared_ptr<OpenConnection> connection)
        : connection_(std::move(connection)) {}

    std::shared_ptr<OpenConnection> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(connection_, nullptr);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<OpenConnection> connection_;
};

AgentResponse didNotUnderstand(const std::string& reason) {
    AgentResponse response;
    response.ok = false;
    response.error = "Ploverkit didn’t understand that request: " + reason;
    return response;
}

// Encodes and writes one answer line. An answer that cannot be encoded, and a write that
// fails, end with the connection closed by its owner.
void writeReply(const AgentResponse& response, int fd) {
    auto line = sharedAgentEncoder().encode(response);
    if (!line)
        return;
    line->push_back('\n');
    (void)writeAll(*line, fd);
}

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

} // namespace

struct AgentSocketServer::Shared : std::enable_shared_from_this<Shared> {
    Shared(AgentRequestHandler requestHandler, Settings serverSettings)
        : handler(std::move(requestHandler))
        , settings(serverSettings)
        , pool(serverSettings.workerLimit, serverSettings.pendingConnectionLimit) {}

    // Worker thread: reads and decodes one request, then hands it to the main thread.
    void serve(UniqueFd fd) {
        if (!registry->track(fd.get()))
            return;
        auto connection = std::make_shared<OpenConnection>(std::move(fd), registry);
        setSocketTimeout(connection->fd(), SocketTimeoutOption::receive,
                         settings.receiveTimeoutSeconds);
        setSocketTimeout(connection->fd(), SocketTimeoutOption::send, settings.sendTimeoutSeconds);

        const auto line = readMessageLine(connection->fd(), agentRequestSizeCap);
        if (!line) {
            writeReply(didNotUnderstand(line.error().message()), connection->fd());
            return;
        }
        if (!line->has_value())
            return; // connected and closed without a word, like another copy's probe
        auto request = sharedAgentDecoder().decode<AgentRequest>(**line);
        if (!request) {
            writeReply(didNotUnderstand(request.error().description), connection->fd());
            return;
        }
        postToMainQueue([weak = weak_from_this(), request = std::move(request).value(),
                         connection = std::move(connection)]() mutable {
            const auto shared = weak.lock();
            if (!shared || shared->registry->isStopped())
                return;
            shared->handler(request, shared->makeResponder(std::move(connection)));
        });
    }

    // Main thread: the answer's write goes to a worker so a slow reader never holds up the
    // main thread.
    AgentResponder makeResponder(std::shared_ptr<OpenConnection> connection) {
        auto slot = std::make_shared<ReplySlot>(std::move(connection));
        return [weak = weak_from_this(), slot](AgentResponse response) {
            auto taken = slot->take();
            const auto shared = weak.lock();
            if (!taken || !shared)
                return;
            (void)shared->pool.submitUrgent(
                [taken = std::move(taken), response = std::move(response)] {
                    writeReply(response, taken->fd());
                });
        };
    }

    const AgentRequestHandler handler;
    const Settings settings;
    const std::shared_ptr<ConnectionRegistry> registry = std::make_shared<ConnectionRegistry>();
    ConnectionWorkerPool pool;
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
        return unexpected(AgentSocketError::systemCall("bind", errno));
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
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) {
        const int number = errno;
        (void)::unlink(path_.c_str());
        return unexpected(AgentSocketError::systemCall("eventfd", number));
    }

    lockFd_ = std::move(lock).value();
    listeningFd_ = std::move(listening);
    wakeFd_ = std::move(wake);
    shared_ = std::make_shared<Shared>(handler_, settings_);
    acceptThread_ =
        std::thread([shared = shared_.get(), listeningFd = listeningFd_.get(),
                     wakeFd = wakeFd_.get()] { acceptLoop(*shared, listeningFd, wakeFd); });
    return {};
}

void AgentSocketServer::acceptLoop(Shared& shared, int listeningFd, int wakeFd) {
    for (;;) {
        pollfd watched[2] = {{listeningFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        for (;;) {
            UniqueFd connection(::accept4(listeningFd, nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors or memory: give the system a moment, still
                    // listening for stop.
                    pollfd wakeOnly{wakeFd, POLLIN, 0};
                    if (::poll(&wakeOnly, 1, acceptRetryMilliseconds) > 0)
                        return;
                }
                break;
            }
            // Another user's process is closed without a word.
            if (!peerIsThisUser(connection.get()))
                continue;
            auto owned = std::make_shared<UniqueFd>(std::move(connection));
            if (!shared.pool.submit([&shared, owned] { shared.serve(std::move(*owned)); }))
                return;
        }
    }
}

void AgentSocketServer::stop() {
    if (!listeningFd_)
        return;
    const std::uint64_t one = 1;
    (void)::write(wakeFd_.get(), &one, sizeof one);
    shared_->pool.close();
    shared_->registry->shutDownAll();
    acceptThread_.join();
    shared_->pool.join();
    // Requests still with the handler find the server gone and close their connections.
    shared_.reset();
    listeningFd_.reset();
    wakeFd_.reset();

    // Another copy may have put its own socket file here since; that one stays.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == socketDevice_ &&
        current.st_ino == socketInode_)
        (void)::unlink(path_.c_str());
    lockFd_.reset();
}

} // namespace ploverkit
