#include "Ploverkit/interface/app/WindowRequestListener.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"

#include <QSocketNotifier>
#include <cerrno>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr int kListenBacklog = 4;

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

} // namespace

Expected<std::unique_ptr<WindowRequestListener>, AgentSocketError>
WindowRequestListener::start(const std::string& path, std::function<void()> showWindow) {
    const auto address = makeSocketAddress(path, socketAddressRoom);
    if (!address)
        return unexpected(address.error());
    // Only a socket left by an earlier copy goes; anything else makes the bind fail.
    struct stat leftover {};
    if (::lstat(path.c_str(), &leftover) == 0 && S_ISSOCK(leftover.st_mode))
        (void)::unlink(path.c_str());

    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening)
        return unexpected(AgentSocketError::systemCall("socket", errno));
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return unexpected(AgentSocketError::systemCall("bind", errno));
    (void)::chmod(path.c_str(), 0600);
    if (::listen(listening.get(), kListenBacklog) != 0) {
        const int number = errno;
        (void)::unlink(path.c_str());
        return unexpected(AgentSocketError::systemCall("listen", number));
    }
    std::unique_ptr<WindowRequestListener> listener(
        new WindowRequestListener(path, std::move(listening), std::move(showWindow)));
    return listener;
}

WindowRequestListener::WindowRequestListener(std::string path, UniqueFd listening,
                                             std::function<void()> showWindow)
    : path_(std::move(path))
    , listening_(std::move(listening))
    , showWindow_(std::move(showWindow))
    , notifier_(std::make_unique<QSocketNotifier>(listening_.get(), QSocketNotifier::Read)) {
    struct stat created {};
    if (::stat(path_.c_str(), &created) == 0) {
        socketDevice_ = created.st_dev;
        socketInode_ = created.st_ino;
    }
    connect(notifier_.get(), &QSocketNotifier::activated, this,
            &WindowRequestListener::acceptPending);
}

WindowRequestListener::~WindowRequestListener() {
    notifier_.reset();
    listening_.reset();
    // Another copy may have put its own socket file here since; that one stays.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == socketDevice_ &&
        current.st_ino == socketInode_)
        (void)::unlink(path_.c_str());
}

void WindowRequestListener::acceptPending() {
    for (;;) {
        UniqueFd connection(
            ::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none waiting, or out of descriptors until the next turn
        }
        // Another user's process is closed without a word.
        if (!peerIsThisUser(connection.get()))
            continue;
        if (showWindow_)
            showWindow_();
        // A few bytes into an empty socket: the write never waits, and a client that has
        // gone already only makes it fail.
        const std::string reply = std::string(kWindowShownReply) + "\n";
        (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

} // namespace ploverkit
