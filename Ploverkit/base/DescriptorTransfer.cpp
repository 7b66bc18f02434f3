/*
 * Both writers share one loop that hands the unsent rest of the text to a single write or send
 * call and drops what went out, until nothing is left or a call fails; readSome retries only the
 * read itself.
 */
#include "Ploverkit/base/DescriptorTransfer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace ploverkit {

namespace {

template <typename WriteCall>
std::error_code writeWhole(std::string_view bytes, WriteCall writeSome) {
    while (!bytes.empty()) {
        const ssize_t written = writeSome(bytes);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // A call that took zero bytes sets no errno, so it is reported as EIO rather than retried
        // forever.
        return {written < 0 ? errno : EIO, std::generic_category()};
    }
    return {};
}

} // namespace

std::error_code writeAll(int fd, std::string_view bytes) {
    return writeWhole(
        bytes, [fd](std::string_view left) { return ::write(fd, left.data(), left.size()); });
}

std::error_code sendAll(int fd, std::string_view bytes) {
    return writeWhole(bytes, [fd](std::string_view left) {
        return ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    });
}

ssize_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

} // namespace ploverkit
