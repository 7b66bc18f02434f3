#include "Ploverkit/runs/ChildLaunch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ploverkit {

namespace {

// The highest descriptor number the fork path's fallback close loop visits.
constexpr long kDescriptorTableCap = 10240;

std::vector<std::string> argumentStrings(const std::string& path,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(path);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    return strings;
}

std::vector<std::string>
environmentStrings(const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::string> strings;
    strings.reserve(environment.size());
    for (const auto& [key, value] : environment)
        strings.push_back(key + "=" + value);
    return strings;
}

// Every signal a child may have inherited a handler or an "ignore" for.
sigset_t resettableSignals() {
    sigset_t set;
    sigfillset(&set);
    sigdelset(&set, SIGKILL);
    sigdelset(&set, SIGSTOP);
    return set;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

CStringArray::CStringArray(std::vector<std::string> strings)
    : strings_(std::move(strings)) {
    pointers_.reserve(strings_.size() + 1);
    for (std::string& text : strings_)
        pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

ChildLaunch::ChildLaunch(const std::string& executablePath,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::string currentDirectory)
    : path(executablePath)
    , argv(argumentStrings(executablePath, arguments))
    , envp(environmentStrings(environment))
    , folder(std::move(currentDirectory)) {}

int spawnOnControllingTerminal(const ChildLaunch& launch, int slave, int master, pid_t& pid) {
    std::array<char, 128> slaveName{};
    if (const int error = ::ptsname_r(master, slaveName.data(), slaveName.size()))
        return error;

    SpawnSetup setup;
    // glibc runs the file actions after the new session exists, so opening the slave by
    // name (without O_NOCTTY) makes it the session's controlling terminal, with the
    // child's group in the foreground. Then the kernel hangs the script up when the master
    // closes, as when a terminal window goes away: a run never outlives the app.
    int error = posix_spawn_file_actions_addopen(&setup.actions, 0, slaveName.data(), O_RDWR, 0);
    for (int target = 1; target <= 2 && !error; ++target)
        error = posix_spawn_file_actions_adddup2(&setup.actions, 0, target);
    if (!error)
        error = posix_spawn_file_actions_addclose(&setup.actions, master);
    if (!error)
        error = posix_spawn_file_actions_addclose(&setup.actions, slave);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Everything the app opens is close-on-exec already; this also catches a descriptor a
    // library opened without it.
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
    if (!error)
        error = posix_spawn_file_actions_addchdir_np(&setup.actions, launch.folder.c_str());

    // A session of its own makes the child the leader of a new process group (group id ==
    // pid) and keeps any terminal of the app from becoming its controlling terminal.
    if (!error)
        error = posix_spawnattr_setflags(
            &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const sigset_t defaults = resettableSignals();
    if (!error)
        error = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    if (!error)
        error = posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);
    if (error)
        return error;

    pid_t child = -1;
    error = posix_spawn(&child, launch.path.c_str(), &setup.actions, &setup.attributes,
                        launch.argv.data(), launch.envp.data());
    if (error == 0)
        pid = child;
    return error;
}

int forkWithControllingTerminal(const ChildLaunch& launch, int slave, pid_t& pid) {
    // Everything the child touches is ready before the fork: between fork and exec it makes
    // system calls only.
    const char* const path = launch.path.c_str();
    const char* const folder = launch.folder.c_str();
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
