#include "Ploverkit/runs/process/PtyChildLaunch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// The highest descriptor number the fork path's fallback close loop visits.
constexpr long kDescriptorTableCap = 10240;

} // namespace

int spawnOnControllingTerminal(ChildLaunch& launch, int master, pid_t& pid) {
    std::array<char, 128> slaveName{};
    if (const int error = ::ptsname_r(master, slaveName.data(), slaveName.size()))
        return error;
    // glibc lays out the descriptors after the new session exists, so opening the slave by
    // name (without O_NOCTTY) makes it the session's controlling terminal, with the child's
    // group in the foreground. Then the kernel hangs the script up when the master closes,
    // as when a terminal window goes away: a run never outlives the app.
    launch.newSession = true;
    launch.descriptors = {ChildDescriptor::opened(slaveName.data(), O_RDWR, 0),
                          ChildDescriptor::copyOf(0, 1), ChildDescriptor::copyOf(0, 2)};
    const Expected<pid_t, int> child = spawnChild(launch);
    if (!child)
        return child.error();
    pid = *child;
    return 0;
}

int forkWithControllingTerminal(const ChildLaunch& launch, int slave, pid_t& pid) {
    // Everything the child touches is ready before the fork: between fork and exec it makes
    // system calls only.
    const char* const path = launch.path.c_str();
    // Scripts and shells always name their folder.
    const char* const folder = launch.folder ? launch.folder->c_str() : ".";
    char* const* const argv = launch.argv.data();
    char* const* const envp = launch.envp.data();
    const long tableSize = std::min(::sysconf(_SC_OPEN_MAX), kDescriptorTableCap);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);

    const pid_t child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (::close_range(3, ~0U, 0) != 0) {
            for (long fd = 3; fd < tableSize; ++fd)
                ::close(static_cast<int>(fd));
        }
        for (int signal = 1; signal <= 31; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP)
                ::sigaction(signal, &defaultAction, nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &emptyMask, nullptr);
        if (::chdir(folder) != 0)
            ::_exit(126);
        ::execve(path, argv, envp);
        ::_exit(127);
    }
    pid = child;
    return 0;
}

int decodeWaitStatus(int status) {
    const int low = status & 0x7f;
    if (low == 0x7f)
        return -1;
    if (low != 0)
        return 128 + low;
    return (status >> 8) & 0xff;
}

} // namespace ploverkit
