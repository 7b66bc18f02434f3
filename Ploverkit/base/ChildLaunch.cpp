/*
 * This file prepares child processes for posix_spawn. ChildLaunch turns the program path,
 * arguments and environment into owned null-terminated arrays. PreparedSpawn then records the
 * descriptor layout, the closing of the rest, the working folder, the session flag, default signal
 * handling and an empty mask, so that spawn() only has to call posix_spawn. The first set-up error
 * is kept and returned by spawn() in place of a child. spawnChild does both steps in one call, and
 * openProcessHandle gives a process descriptor for a started child.
 */
#include "Ploverkit/base/ChildLaunch.h"

#include <algorithm>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace ploverkit {

namespace {

std::vector<std::string> argumentStrings(const std::string& path,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    // The program path is repeated as argv[0].
    strings.push_back(path);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    return strings;
}

// Every signal a child may have inherited a handler or an "ignore" for.
sigset_t resettableSignals() {
    sigset_t set;
    sigfillset(&set);
    // SIGKILL and SIGSTOP can have no handler and cannot be ignored, so they stay out of the set
    // given to posix_spawnattr_setsigdefault.
    sigdelset(&set, SIGKILL);
    sigdelset(&set, SIGSTOP);
    return set;
}

int addDescriptor(posix_spawn_file_actions_t& actions, const ChildDescriptor& descriptor) {
    // A non-negative source is duplicated onto the target; otherwise the path is opened onto the
    // target with mode 0.
    if (descriptor.source >= 0)
        return posix_spawn_file_actions_adddup2(&actions, descriptor.source, descriptor.target);
    return posix_spawn_file_actions_addopen(&actions, descriptor.target, descriptor.path.c_str(),
                                            descriptor.openFlags, 0);
}

} // namespace

CStringArray::CStringArray(std::vector<std::string> strings)
    : strings_(std::move(strings)) {
    // The pointers point into the buffers of strings_, which is not changed afterwards, so they
    // stay valid; the final null ends the array for exec.
    pointers_.reserve(strings_.size() + 1);
    for (std::string& text : strings_)
        pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

std::vector<std::string>
environmentEntries(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    for (const auto& [key, value] : variables)
        entries.push_back(key + "=" + value);
    return entries;
}

std::vector<std::string> ownEnvironmentEntries() {
    std::vector<std::string> entries;
    // A null environ yields no entries rather than a crash.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

ChildLaunch::ChildLaunch(const std::string& executablePath,
                         const std::vector<std::string>& arguments,
                         std::vector<std::string> environment,
                         std::optional<std::string> currentDirectory)
    : path(executablePath)
    , argv(argumentStrings(executablePath, arguments))
    , envp(std::move(environment))
    , folder(std::move(currentDirectory)) {}

PreparedSpawn::PreparedSpawn(const ChildLaunch& launch)
    : launch_(launch) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // Each step runs only while no earlier step has failed, so error_ keeps the first failure.
    int& error = error_;
    for (const ChildDescriptor& descriptor : launch.descriptors) {
        if (!error)
            error = addDescriptor(actions_, descriptor);
    }
    // Everything the app opens is close-on-exec already; this also catches a descriptor a
    // library opened without it.
    int firstClosed = STDERR_FILENO + 1;
    // Closing starts above the highest target: with targets 0, 1, 2 and 5, everything from 6 up is
    // closed.
    for (const ChildDescriptor& descriptor : launch.descriptors)
        firstClosed = std::max(firstClosed, descriptor.target + 1);
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&actions_, firstClosed);
    // File actions run in order, so the chdir comes after the descriptors, and a descriptor opened
    // by a relative path resolves against our folder, not the child's.
    if (!error && launch.folder)
        error = posix_spawn_file_actions_addchdir_np(&actions_, launch.folder->c_str());

    // glibc starts the session before it lays out the descriptors, so a terminal opened by
    // path becomes the controlling terminal of the new session.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (launch.newSession)
        flags |= POSIX_SPAWN_SETSID;
    if (!error)
        error = posix_spawnattr_setflags(&attributes_, flags);
    // Every signal that can be caught goes back to its default handling in the child.
    const sigset_t defaults = resettableSignals();
    if (!error)
        error = posix_spawnattr_setsigdefault(&attributes_, &defaults);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    // The child blocks no signal, whatever the spawning thread had blocked.
    if (!error)
        error = posix_spawnattr_setsigmask(&attributes_, &emptyMask);
}

PreparedSpawn::~PreparedSpawn() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
}

Expected<pid_t, int> PreparedSpawn::spawn() const {
    // A set-up failure is returned without starting anything.
    if (error_)
        return unexpected(error_);
    pid_t child = -1;
    // posix_spawn returns the error number itself rather than setting errno.
    if (const int error = posix_spawn(&child, launch_.path.c_str(), &actions_, &attributes_,
                                      launch_.argv.data(), launch_.envp.data()))
        return unexpected(error);
    return child;
}

Expected<pid_t, int> spawnChild(const ChildLaunch& launch) {
    // The temporary PreparedSpawn lives until spawn() returns and is destroyed after that.
    return PreparedSpawn(launch).spawn();
}

UniqueFd openProcessHandle(pid_t pid) {
    // The raw syscall gives -1 on failure, and UniqueFd takes that value as it is.
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

} // namespace ploverkit
