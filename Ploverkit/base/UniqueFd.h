#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace ploverkit {

// Owns one file descriptor and closes it when it goes out of scope. Move-only, so a
// descriptor always has exactly one owner. Header-only so that every layer, including
// the Qt-free command line, can use it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept
        : fd_(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept
        : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool isValid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return isValid(); }

    // Gives up ownership without closing.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the current descriptor (keeping errno as it was) and takes `fd`.
    void reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) {
            const int savedErrno = errno;
            ::close(old);
            errno = savedErrno;
        }
    }

private:
    int fd_ = -1;
};

} // namespace ploverkit
