#include "Ploverkit/agent/DetachedProcess.h"

#include "Ploverkit/base/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ploverkit {

namespace {

constexpr int kFirstMovedDescriptor = 10;

// What the child reports through the error pipe when it could not start the program.
struct StartFailure {
    int stage; // 0: fork of the program, 1: its execve
    int errorNumber;
};

void reportAndExit(int fd, int stage) {
    const StartFailure failure{stage, errno};
    [[maybe_unused]] const ssize_t written = ::write(fd, &failure, sizeof failure);
    ::_exit(127);
}

// Runs in the program's process between fork and execve: only async-signal-safe calls.
// Gives the descriptor that now carries the error pipe.
int prepareProgramProcess(int errorPipe, int inherited) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Both arrive above kFirstMovedDescriptor, so these moves cannot overwrite each other.
    int next = STDERR_FILENO + 1;
    if (inherited >= 0)
        ::dup2(inherited, next++); // without close-on-exec: the program keeps it
    ::dup3(errorPipe, next, O_CLOEXEC);
    errorPipe = next;
    // Every other descriptor goes.
    if (::close_range(static_cast<unsigned>(errorPipe) + 1, ~0U, 0) != 0) {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = errorPipe + 1; fd < (limit > 0 ? limit : 1024); ++fd)
            ::close(fd);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    return errorPipe;
}

// Moves `fd` above the descriptors the program's process sets up; close-on-exec.
Expected<void, AgentSocketError> moveAboveFixedDescriptors(UniqueFd& fd) {
    if (fd.get() >= kFirstMovedDescriptor)
        return {};
    UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kFirstMovedDescriptor));
    if (!moved)
        return unexpected(AgentSocketError::systemCall("fcntl", errno));
    fd = std::move(moved);
    return {};
}

} // namespace

Expected<void, AgentSocketError> startDetachedProcess(const std::vector<std::string>& arguments,
                                                      int inheritedFd) {
    if (arguments.empty())
        return unexpected(AgentSocketError::systemCall("execve", ENOENT));
    // Built before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return unexpected(AgentSocketError::systemCall("pipe", errno));
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    if (auto moved = moveAboveFixedDescriptors(writeEnd); !moved)
        return moved;
    UniqueFd inherited;
    if (inheritedFd >= 0) {
        inherited.reset(::fcntl(inheritedFd, F_DUPFD_CLOEXEC, kFirstMovedDescriptor));
        if (!inherited)
            return unexpected(AgentSocketError::systemCall("fcntl", errno));
    }

    // The intermediate child starts the session and the program, then exits at once; the
    // program is adopted by init, so neither stays a zombie of this process.
    const pid_t intermediate = ::fork();
    if (intermediate < 0)
        return unexpected(AgentSocketError::systemCall("fork", errno));
    if (intermediate == 0) {
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0)
            reportAndExit(writeEnd.get(), 0);
        if (program > 0)
            ::_exit(0);
        const int errorPipe = prepareProgramProcess(writeEnd.get(), inherited.get());
        ::execve(argv[0], argv.data(), environ);
        reportAndExit(errorPipe, 1);
    }

    writeEnd.reset();
    inherited.reset();
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    // End of file without a report: the program is running its own code.
    StartFailure failure{};
    ssize_t got;
    do {
        got = ::read(readEnd.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure))
        return unexpected(AgentSocketError::systemCall(failure.stage == 0 ? "fork" : "execve",
                                                       failure.errorNumber));
    return {};
}

std::string ownExecutablePath() {
    const std::string fallback = "/proc/self/exe";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(fallback.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return fallback;
    std::string path(buffer, static_cast<std::size_t>(length));
    const std::string deletedMark = " (deleted)";
    if (path.ends_with(deletedMark))
        path.resize(path.size() - deletedMark.size());
    return ::access(path.c_str(), X_OK) == 0 ? path : fallback;
}

} // namespace ploverkit
