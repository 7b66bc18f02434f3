#include "Ploverkit/agent/transport/StartPipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

UniqueFd takeStartPipe() {
    const char* named = std::getenv(kStartPipeVariable);
    const bool isOurs = named && std::strcmp(named, "3") == 0;
    ::unsetenv(kStartPipeVariable);
    struct stat info {};
    if (!isOurs || ::fstat(kStartPipeDescriptor, &info) != 0 || !S_ISFIFO(info.st_mode))
        return UniqueFd();
    (void)::fcntl(kStartPipeDescriptor, F_SETFD, FD_CLOEXEC);
    return UniqueFd(kStartPipeDescriptor);
}

void tellStartPipe(int startPipe, const std::string& reason) {
    const std::string text = reason.substr(0, kStartPipeReasonLimit);
    // A command line that is gone must not end this process with SIGPIPE: the signal is
    // blocked in this thread for the write, and one it raised is taken back.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t written = 0;
    bool broken = false;
    while (written < text.size()) {
        const ssize_t count = ::write(startPipe, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            broken = count < 0 && errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    if (broken) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace ploverkit
