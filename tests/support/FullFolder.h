#pragma once

// A folder in which no file can grow while the object lives, whoever runs the test: a small
// tmpfs mounted there and filled up where the test may mount one (root, whom a read-only
// folder doesn't stop), a read-only folder for anyone else, and as the last resort (root
// without the right to mount) a limit of this process's file size.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit::test {

class FullFolder {
public:
    // `path` names an existing, empty folder.
    explicit FullFolder(std::string path)
        : path_(std::move(path)) {
        if (::geteuid() != 0) {
            way_ = Way::readOnly;
            ::chmod(path_.c_str(), 0500);
        } else if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0) {
            way_ = Way::tmpfs;
            fill();
        } else {
            way_ = Way::sizeLimit;
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
            rlimit none = previousLimit_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        reason_ = std::strerror(probe());
    }
    ~FullFolder() {
        makeRoom();
        if (way_ == Way::tmpfs)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Why a file can't be written there, as the system says it ("No space left on device").
    const std::string& reason() const { return reason_; }

    // Lets files grow there again.
    void makeRoom() {
        switch (way_) {
        case Way::readOnly:
            ::chmod(path_.c_str(), 0700);
            break;
        case Way::tmpfs:
            ::unlink(filler().c_str());
            break;
        case Way::sizeLimit:
            ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
            std::signal(SIGXFSZ, previousHandler_);
            break;
        }
    }

private:
    enum class Way { readOnly, tmpfs, sizeLimit };

    std::string filler() const { return path_ + "/.filler"; }

    void fill() const {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const char block[4096] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }

    // The error of a first byte written to a new file there.
    int probe() const {
        const std::string path = path_ + "/.probe";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const int error = ::write(fd, "x", 1) == 1 ? 0 : errno;
        ::close(fd);
        ::unlink(path.c_str());
        return error;
    }

    std::string path_;
    Way way_ = Way::readOnly;
    std::string reason_;
    rlimit previousLimit_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace ploverkit::test
