/*
 * Starts a test's program with posix_spawn in a process group of its own, with standard input from
 * /dev/null and standard output and error going into two memory files. It then polls with waitpid
 * for the program to end and reads both files back. The constructor spawns the program. waitFor
 * reaps it and records the exit status. signalGroup reaches the whole group through the negative
 * pid. The reaped_ flag keeps later signals and the destructor off a pid that has already been
 * reaped.
 */
#include "ChildCommand.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ploverkit::test {

namespace {

// Reads with pread from offset zero, so the shared file position, which the child's writes leave
// at the end, doesn't matter. It stops at end of file or at the first error.
std::string contentsOf(const UniqueFd& file) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    ssize_t got;
    while ((got = ::pread(file.get(), buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    return text;
}

// The pointers point into `words`, which must outlive the result and must not change size. The
// trailing null ends the list, as argv and envp require.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildCommand::ChildCommand(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& folder)
    : output_(::memfd_create("child-output", MFD_CLOEXEC))
    , errors_(::memfd_create("child-errors", MFD_CLOEXEC)) {
    // Without a program path or either memory file, pid_ stays -1, so isStarted is false, waitFor
    // returns true at once and result gives status -1.
    if (arguments.empty() || !output_ || !errors_)
        return;
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = environment;
    const auto argv = pointersTo(argumentCopy);
    const auto envp = pointersTo(environmentCopy);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, output_.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, errors_.get(), 2);
    // The change of folder happens only in the child, before exec, so the test process keeps its
    // own working folder.
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    // Signals a test runner ignores must not stay ignored: the tests send them on purpose.
    sigset_t all;
    ::sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp, so argv[0] must be a path; PATH isn't searched. On failure
    // pid_ stays -1.
    if (::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
        pid_ = pid;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
}

ChildCommand::~ChildCommand() {
    if (pid_ <= 0 || reaped_)
        return;
    // Killing the whole group first means the waitFor below reaps promptly and leaves no zombie
    // behind.
    signalGroup(SIGKILL);
    waitFor(std::chrono::seconds(10));
}

bool ChildCommand::waitFor(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // Any error other than EINTR, such as ECHILD, also ends the wait with status -1, rather
        // than spinning until the deadline.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            reaped_ = true;
            // A child that calls exit(3) gives 3, and one killed by a signal gives -1.
            status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ChildCommand::signalGroup(int signalNumber) const {
    // Without the pid_ check, a pid_ of -1 would make this kill(1, ...). After reaping, the pid
    // could belong to another process.
    if (pid_ > 0 && !reaped_)
        ::kill(-pid_, signalNumber);
}

ExecutableResult ChildCommand::result() const {
    ExecutableResult result;
    result.standardOutput = contentsOf(output_);
    result.standardError = contentsOf(errors_);
    result.status = reaped_ ? status_ : -1;
    return result;
}

ExecutableResult runChildCommand(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 const std::string& folder, std::chrono::milliseconds timeout) {
    ChildCommand child(arguments, environment, folder);
    // On a timeout the group is killed, so the result's status is -1 and the output holds whatever
    // was printed before the kill.
    if (!child.waitFor(timeout)) {
        child.signalGroup(SIGKILL);
        child.waitFor(std::chrono::seconds(10));
    }
    return child.result();
}

} // namespace ploverkit::test
