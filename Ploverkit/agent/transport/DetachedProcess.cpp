#include "Ploverkit/agent/transport/DetachedProcess.h"

#include "Ploverkit/agent/transport/StartPipe.h"
#include "Ploverkit/base/ChildLaunch.h"
#include "Ploverkit/base/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ploverkit {

Expected<void, AgentSocketError> startDetachedProcess(const std::vector<std::string>& arguments,
                                                      int inheritedFd) {
    if (arguments.empty())
        return unexpected(AgentSocketError::systemCall("execve", ENOENT));
    // Prepared before the fork: the process in between only spawns the program and exits. It
    // leads the new session, so the program is no session leader and never picks up a
    // controlling terminal; everything but the null streams is closed.
    // Descriptor 3, when passed on, is named in the environment as the start pipe.
    std::vector<std::string> environment;
    const std::string startPipeEntry = std::string(kStartPipeVariable) + "=";
    for (std::string& entry : ownEnvironmentEntries())
        if (!entry.starts_with(startPipeEntry))
            environment.push_back(std::move(entry));
    if (inheritedFd >= 0)
        environment.push_back(startPipeEntry + std::to_string(kStartPipeDescriptor));
    ChildLaunch launch(arguments.front(), {arguments.begin() + 1, arguments.end()},
                       std::move(environment));
    launch.newSession = false;
    launch.descriptors = {ChildDescriptor::opened("/dev/null", O_RDONLY, STDIN_FILENO),
                          ChildDescriptor::opened("/dev/null", O_WRONLY, STDOUT_FILENO),
                          ChildDescriptor::opened("/dev/null", O_WRONLY, STDERR_FILENO)};
    // Passed on as descriptor 3, from a copy above it so that the copy cannot be its own
    // target (a descriptor duplicated onto itself would keep close-on-exec).
    UniqueFd inherited;
    if (inheritedFd >= 0) {
        inherited.reset(::fcntl(inheritedFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 2));
        if (!inherited)
            return unexpected(AgentSocketError::systemCall("fcntl", errno));
        launch.descriptors.push_back(
            ChildDescriptor::copyOf(inherited.get(), kStartPipeDescriptor));
    }
    const PreparedSpawn prepared(launch);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return unexpected(AgentSocketError::systemCall("pipe", errno));
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    // The process in between exits as soon as the program is spawned; the program is
    // adopted by init, so neither stays a zombie of this process.
    const pid_t intermediate = ::fork();
    if (intermediate < 0)
        return unexpected(AgentSocketError::systemCall("fork", errno));
    if (intermediate == 0) {
        ::setsid();
        const Expected<pid_t, int> program = prepared.spawn();
        if (!program) {
            // The spawn's error number, for the caller to report.
            const int errorNumber = program.error();
            [[maybe_unused]] const ssize_t written =
                ::write(writeEnd.get(), &errorNumber, sizeof errorNumber);
            ::_exit(127);
        }
        ::_exit(0);
    }

    writeEnd.reset();
    inherited.reset();
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    // End of file without a report: the program is running its own code.
    int errorNumber = 0;
    ssize_t got;
    do {
        got = ::read(readEnd.get(), &errorNumber, sizeof errorNumber);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof errorNumber))
        return unexpected(AgentSocketError::systemCall("execve", errorNumber));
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
