/*
 * Reads a whole file only after stat, open and fstat all show a regular file within the cap. It
 * then fills a string sized from fstat and grows it while the file keeps giving bytes.
 */
#include "Ploverkit/base/RegularFileRead.h"

#include "Ploverkit/base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

bool isReadableRegularFile(const struct stat& info, std::size_t cap) {
    return S_ISREG(info.st_mode) && info.st_size >= 0 &&
           static_cast<std::size_t>(info.st_size) <= cap;
}

} // namespace

std::variant<std::string, RegularFileFailure> readRegularFile(const char* path, std::size_t cap) {
    struct stat info {};
    if (::stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? RegularFileFailure::missing
                                                   : RegularFileFailure::unreadable;
    if (!isReadableRegularFile(info, cap))
        return RegularFileFailure::unreadable;

    // O_NONBLOCK stops the open from waiting on a FIFO that was put behind the name after the
    // stat.
    const UniqueFd file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file)
        return errno == ENOENT ? RegularFileFailure::missing : RegularFileFailure::unreadable;
    if (::fstat(file.get(), &info) != 0 || !isReadableRegularFile(info, cap))
        return RegularFileFailure::unreadable;

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // The file may grow while it is read; keep within the cap.
        if (filled == bytes.size()) {
            if (bytes.size() > cap)
                return RegularFileFailure::unreadable;
            // The 4096 floor lets a file that reported size 0 still be read. With cap 10000 and
            // size 6000, a full buffer grows to 12000. Filling that is refused above, and ending
            // anywhere past 10000 is refused below.
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return RegularFileFailure::unreadable;
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > cap)
        return RegularFileFailure::unreadable;
    bytes.resize(filled);
    return bytes;
}

} // namespace ploverkit
