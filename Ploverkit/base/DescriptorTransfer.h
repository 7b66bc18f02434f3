#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace ploverkit {

// Moving bytes through a descriptor without losing any to a signal: a call that a signal
// interrupts (EINTR) is made again, so callers only ever see real failures.

// Writes all of `bytes` with write(2). Empty on success; otherwise the error of the call that
// stopped (EAGAIN for a non-blocking or timed-out descriptor, EPIPE for a closed reader, EIO
// for a write that took nothing). Some bytes may have gone out before a failure.
std::error_code writeAll(int fd, std::string_view bytes);

// The same through send(2) with MSG_NOSIGNAL, for sockets: a peer that has gone gives EPIPE
// instead of raising SIGPIPE.
std::error_code sendAll(int fd, std::string_view bytes);

// One read(2) of at most `size` bytes: the count read, 0 at the end of the input, or -1 with
// errno set for any error but EINTR.
ssize_t readSome(int fd, char* buffer, std::size_t size);

} // namespace ploverkit
