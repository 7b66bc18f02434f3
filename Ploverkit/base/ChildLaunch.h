#pragma once

#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ploverkit {

// A null-terminated array of C strings that owns its strings, ready for exec. Built before
// any child exists, so that a child only has to read it.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings);
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// One of the child's descriptors, laid out before its program starts: a copy of one of ours,
// or a file opened by path (a terminal opened this way after the new session becomes the
// child's controlling terminal).
struct ChildDescriptor {
    int target;
    int source = -1;  // duplicated onto `target` when not negative
    std::string path; // else opened onto `target` with `openFlags`
    int openFlags = 0;

    static ChildDescriptor copyOf(int source, int target) { return {target, source, {}, 0}; }
    static ChildDescriptor opened(std::string path, int flags, int target) {
        return {target, -1, std::move(path), flags};
    }
};

// "KEY=value" entries for a child's environment.
std::vector<std::string>
environmentEntries(const std::vector<std::pair<std::string, std::string>>& variables);
// This process's own environment, copied.
std::vector<std::string> ownEnvironmentEntries();

// Everything a child needs, prepared in the parent: the program (also its first argument),
// the argument and environment arrays, the working folder (none: ours), the descriptors it
// gets and whether it starts a session of its own.
struct ChildLaunch {
    ChildLaunch(const std::string& executablePath, const std::vector<std::string>& arguments,
                std::vector<std::string> environment,
                std::optional<std::string> currentDirectory = std::nullopt);

    std::string path;
    CStringArray argv;
    CStringArray envp;
    std::optional<std::string> folder;
    std::vector<ChildDescriptor> descriptors;
    // A new session and process group: no controlling terminal leaks in from us, and the
    // child's group can be signalled as a whole.
    bool newSession = true;
};

// The posix_spawn set-up of one launch, prepared ahead so that spawning allocates nothing
// (a forked process in between may then spawn safely). The launch must outlive it.
class PreparedSpawn {
public:
    explicit PreparedSpawn(const ChildLaunch& launch);
    ~PreparedSpawn();
    PreparedSpawn(const PreparedSpawn&) = delete;
    PreparedSpawn& operator=(const PreparedSpawn&) = delete;

    // Gives the child's id, or the error number of the set-up or of the spawn.
    Expected<pid_t, int> spawn() const;

private:
    const ChildLaunch& launch_;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    int error_ = 0;
};

// Starts the child with posix_spawn: a session of its own when asked, every signal at its
// default with none blocked, its descriptors laid out in order, every other descriptor
// above 2 closed, then the working folder. A descriptor's source must not be one of the
// targets laid out before it, nor its own target. Gives the child's id, or the error number of
// what failed (a missing folder or program included). The caller reaps the child.
Expected<pid_t, int> spawnChild(const ChildLaunch& launch);

// A process descriptor for `pid` (pidfd_open): it names the process that has the id now, even
// once another takes the id, and becomes readable when that process ends. Close-on-exec, as
// process descriptors always are. Not valid, with errno set, when it can't be had.
UniqueFd openProcessHandle(pid_t pid);

} // namespace ploverkit
