#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ploverkit {

// A null-terminated array of C strings that owns its strings, ready for exec. Built before
// any child exists, so that a forked child only has to read it.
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

// Everything a child needs, prepared in the parent: the program (also its first argument),
// the argument and environment arrays, and the working folder.
struct ChildLaunch {
    ChildLaunch(const std::string& executablePath, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment,
                std::string currentDirectory);

    std::string path;
    CStringArray argv;
    CStringArray envp;
    std::string folder;
};

// Spawns the child in a new session and process group of its own whose controlling
// terminal is the pseudo-terminal (its group in the foreground), with the slave on
// descriptors 0, 1 and 2 and nothing else open; closing the master then hangs the child
// up. Returns 0 or the spawn's error number (a missing folder or program included).
int spawnOnControllingTerminal(const ChildLaunch& launch, int slave, int master, pid_t& pid);

// Forks the child into a new session whose controlling terminal is the slave. A bad folder
// or program does not fail here: the child ends with 126 or 127. Returns 0 or the fork's
// error number.
int forkWithControllingTerminal(const ChildLaunch& launch, int slave, pid_t& pid);

// The status of a waited-for child: the exit code, 128 plus the terminating signal, or -1
// for a stopped child.
int decodeWaitStatus(int status);

} // namespace ploverkit
