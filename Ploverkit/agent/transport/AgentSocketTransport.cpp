/*
 * Finds the agent socket and carries bytes over it. agentSocketPath picks the path from the
 * environment or the home folder, and makeSocketAddress fits it into a Unix address.
 * connectAgentSocket connects with a bounded wait and accepts only a peer that runs as the same
 * user. setSocketTimeout, writeAll and readMessageLine then bound and move one line each way.
 * Would-block errors become timedOut, and other failures become system errors carrying the call's
 * name.
 */
#include "Ploverkit/agent/transport/AgentSocketTransport.h"

#include "Ploverkit/base/DescriptorTransfer.h"
#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr std::size_t readChunkSize = 65'536;

// Needs search permission on the folder; it tells a folder that refuses entry apart from a socket
// that refuses this user.
bool canEnterFolderOf(const std::string& path) {
    return ::access(containingFolder(path).c_str(), X_OK) == 0;
}

} // namespace

std::string agentSocketDirectory() {
    // With no home folder known at all, the root stands in for it.
    std::string home = homeFolder();
    // Avoids a doubled slash: a home of / gives /.local/share/Ploverkit.
    if (!home.ends_with('/'))
        home += '/';
    return home + ".local/share/Ploverkit";
}

std::string agentSocketPath() {
    if (const char* chosen = std::getenv("PLOVERKIT_AGENT_SOCKET"); chosen && *chosen)
        return expandTilde(chosen);
    return agentSocketDirectory() + "/agent.sock";
}

Expected<sockaddr_un, AgentSocketError> makeSocketAddress(const std::string& path,
                                                          std::size_t limit) {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The limit is capped at the address's room, so the last byte left zero by the memset always
    // terminates the path. Example: under the default limit of 103, a 104-byte path fails.
    if (path.size() > std::min(limit, socketAddressRoom))
        return unexpected(AgentSocketError::pathTooLongFor(path));
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

Expected<UniqueFd, AgentSocketError> connectAgentSocket(const std::string& path,
                                                        std::size_t limit) {
    // Close-on-exec keeps this connection out of any program executed later.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return unexpected(AgentSocketError::systemCall("socket", errno));
    const auto address = makeSocketAddress(path, limit);
    if (!address)
        return unexpected(address.error());

    // A listener whose backlog is full would otherwise keep connect waiting for ever.
    setSocketTimeout(fd.get(), SocketTimeoutOption::send, agentConnectTimeout);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int number = errno;
        // ENOENT means there is no socket file, and ECONNREFUSED means a file with no listener;
        // both read as the application not running.
        if (number == ECONNREFUSED || number == ENOENT)
            return unexpected(AgentSocketError::of(AgentSocketError::Kind::notRunning));
        // These are how a connect that ran past the send time-out set above ends, so they are
        // reported as timedOut.
        if (number == EAGAIN || number == EINPROGRESS)
            return unexpected(AgentSocketError::of(AgentSocketError::Kind::timedOut));
        // A socket of another user's refuses the same way: only a folder that can't be
        // entered is the folder's fault.
        if (number == ENOTDIR || (number == EACCES && !canEnterFolderOf(path)))
            return unexpected(AgentSocketError::inSocketFolder(path, "connect", number));
        return unexpected(AgentSocketError::systemCall("connect", number));
    }

    // Requests can start scripts: talk only to a server that runs as this user.
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the credentials of the process that listens at the other end, so its user
    // can be compared with ours.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return unexpected(AgentSocketError::systemCall("getsockopt", errno));
    if (peer.uid != ::geteuid())
        return unexpected(AgentSocketError::of(AgentSocketError::Kind::foreignServer));
    return fd;
}

void setSocketTimeout(int fd, SocketTimeoutOption option, double seconds) {
    // NaN, infinities and negatives become 0, which for these socket options means waiting without
    // limit.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds > 86'400)
        seconds = 86'400;
    timeval value{};
    const double whole = std::floor(seconds);
    value.tv_sec = static_cast<time_t>(whole);
    // Example: 2.5 s gives tv_sec 2 and tv_usec 500000; the clamps below keep floating-point
    // rounding inside 0...999,999.
    auto microseconds = static_cast<long>((seconds - whole) * 1'000'000);
    if (microseconds < 0)
        microseconds = 0;
    if (microseconds > 999'999)
        microseconds = 999'999;
    value.tv_usec = microseconds;
    const int name = option == SocketTimeoutOption::receive ? SO_RCVTIMEO : SO_SNDTIMEO;
    (void)::setsockopt(fd, SOL_SOCKET, name, &value, sizeof value);
}

Expected<void, AgentSocketError> writeAll(std::string_view bytes, int fd) {
    const std::error_code failure = sendAll(fd, bytes);
    if (!failure)
        return {};
    // A send that runs past the socket's send time-out shows as EAGAIN or EWOULDBLOCK.
    if (failure.value() == EAGAIN || failure.value() == EWOULDBLOCK)
        return unexpected(AgentSocketError::of(AgentSocketError::Kind::timedOut));
    return unexpected(AgentSocketError::systemCall("write", failure.value()));
}

Expected<std::optional<std::string>, AgentSocketError> readMessageLine(int fd, std::size_t cap) {
    std::string message;
    // Left uninitialised: only the bytes that a read fills are looked at.
    const auto buffer = std::make_unique_for_overwrite<char[]>(readChunkSize);
    for (;;) {
        const ssize_t count = readSome(fd, buffer.get(), readChunkSize);
        if (count > 0) {
            const std::string_view chunk(buffer.get(), static_cast<std::size_t>(count));
            // Only the first line feed counts: bytes after it in this chunk, and anything still
            // unread, are dropped.
            const std::size_t lineFeed = chunk.find('\n');
            if (lineFeed != std::string_view::npos) {
                message.append(chunk.substr(0, lineFeed));
                return std::optional<std::string>(std::move(message));
            }
            message.append(chunk);
            // The cap is tested only on chunks without a line feed, after appending them. Example:
            // with a cap of 10, a 12-byte chunk with no line feed fails.
            if (message.size() > cap)
                return unexpected(AgentSocketError::of(AgentSocketError::Kind::tooLarge));
            continue;
        }
        if (count == 0) {
            // A close with nothing read gives no value; a close after some bytes returns them as
            // the message, even without a line feed.
            if (message.empty())
                return std::optional<std::string>();
            return std::optional<std::string>(std::move(message));
        }
        // EAGAIN or EWOULDBLOCK here means the receive time-out ran out.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return unexpected(AgentSocketError::of(AgentSocketError::Kind::timedOut));
        return unexpected(AgentSocketError::systemCall("read", errno));
    }
}

} // namespace ploverkit
