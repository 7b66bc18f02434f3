#include "Ploverkit/projects/LoginShellCommand.h"

#include "Ploverkit/base/ChildLaunch.h"
#include "Ploverkit/base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ploverkit {

namespace {

// A profile has no business printing more than this; the rest is read and dropped so that
// the shell never blocks on a full pipe.
constexpr qsizetype kMaxOutputBytes = 4 * 1024 * 1024;
// Without a process descriptor the exit is noticed by looking this often.
constexpr int kExitCheckIntervalMs = 20;

// Moves a descriptor above the standard streams, so that wiring the child's 0, 1 and 2
// can never overwrite one of the other descriptors being wired.
UniqueFd aboveStandardStreams(UniqueFd fd) {
    if (!fd || fd.get() > STDERR_FILENO)
        return fd;
    return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

// The spawned shell. Until it has been reaped, leaving scope kills its whole process group
// and reaps it, so no early return can leave a shell or a zombie behind.
class ShellProcess {
public:
    explicit ShellProcess(pid_t pid)
        : pid_(pid) {}
    ~ShellProcess() {
        if (!reaped_)
            killGroupAndReap();
    }
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reaps the shell when it has ended; true then, with its wait status in `status`.
    bool reapIfEnded(int& status) {
        pid_t result;
        do
            result = ::waitpid(pid_, &status, WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == pid_ || (result < 0 && errno == ECHILD)) {
            reaped_ = true;
            if (result < 0)
                status = -1;
        }
        return reaped_;
    }

    void killGroupAndReap() {
        // The shell leads its own group (it started a new session), and until it is reaped
        // its id cannot name another group.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

std::optional<ShellProcess> spawnShell(const QString& shellPath, const QString& command,
                                       const QMap<QString, QString>& environment, int stdoutFd) {
    std::vector<std::string> variables;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.key().isEmpty() || it.key().contains(u'='))
            continue;
        variables.push_back((it.key() + u'=' + it.value()).toUtf8().toStdString());
    }
    ChildLaunch launch(shellPath.toLocal8Bit().toStdString(),
                       {"-lc", command.toUtf8().toStdString()}, std::move(variables));
    launch.descriptors = {ChildDescriptor::opened("/dev/null", O_RDONLY, STDIN_FILENO),
                          ChildDescriptor::copyOf(stdoutFd, STDOUT_FILENO),
                          ChildDescriptor::opened("/dev/null", O_WRONLY, STDERR_FILENO)};
    const Expected<pid_t, int> pid = spawnChild(launch);
    if (!pid)
        return std::nullopt;
    return std::optional<ShellProcess>(std::in_place, *pid);
}

// Appends what can be read now; false once the pipe reached its end or failed.
bool readAvailable(int fd, QByteArray& output) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            const qsizetype room = kMaxOutputBytes - output.size();
            if (room > 0)
                output.append(buffer, std::min<qsizetype>(room, count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
}

} // namespace

std::optional<QByteArray> runLoginShellCommand(const QString& shellPath, const QString& command,
                                               const QMap<QString, QString>& environment,
                                               std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + bound;

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd readEnd = aboveStandardStreams(UniqueFd(pipeEnds[0]));
    UniqueFd writeEnd = aboveStandardStreams(UniqueFd(pipeEnds[1]));
    if (!readEnd || !writeEnd)
        return std::nullopt;

    std::optional<ShellProcess> shell = spawnShell(shellPath, command, environment, writeEnd.get());
    writeEnd.reset();
    if (!shell)
        return std::nullopt;

    const int flags = ::fcntl(readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    // Becomes readable when the shell ends, so the wait needs no polling.
    const UniqueFd exitFd = openProcessHandle(shell->pid());

    QByteArray output;
    int status = -1;
    for (;;) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return std::nullopt; // the shell's group is killed and reaped on the way out
        int timeoutMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(
            remaining.count(), std::numeric_limits<int>::max()));
        pollfd watched[2];
        nfds_t watchedCount = 0;
        if (readEnd)
            watched[watchedCount++] = pollfd{readEnd.get(), POLLIN, 0};
        if (exitFd)
            watched[watchedCount++] = pollfd{exitFd.get(), POLLIN, 0};
        else
            timeoutMs = std::min(timeoutMs, kExitCheckIntervalMs);
        if (::poll(watched, watchedCount, timeoutMs) < 0 && errno != EINTR)
            return std::nullopt;

        if (readEnd && !readAvailable(readEnd.get(), output))
            readEnd.reset();
        if (shell->reapIfEnded(status))
            break;
    }
    // Whatever the shell wrote before it ended is in the pipe now; a process the profile
    // left running may hold the pipe open, so only what is there is taken.
    if (readEnd)
        readAvailable(readEnd.get(), output);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace ploverkit
