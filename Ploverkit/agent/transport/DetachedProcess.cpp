#include "Ploverkit/agent/transport/DetachedProcess.h"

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
void prepareProgramProcess(int errorPipe) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Every descriptor but the three streams and the error pipe, which closes on execve.
    if (::close_range(3, static_cast<unsigned>(errorPipe) - 1, 0) != 0 ||
        ::close_range(static_cast<unsigned>(errorPipe) + 1, ~0U, 0) != 0) {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
            if (fd != errorPipe)
                ::close(fd);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

Expected<void, AgentSocketError> startDetachedProcess(const std::vector<std::string>& arguments) {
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
    // Above the standard streams, so that pointing them at /dev/null cannot close it.
    if (writeEnd.get() <= STDERR_FILENO) {
        writeEnd.reset(::fcntl(writeEnd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (!writeEnd)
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
        prepareProgramProcess(writeEnd.get());
        ::execve(argv[0], argv.data(), environ);
        reportAndExit(writeEnd.get(), 1);
    }

    writeEnd.reset();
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
