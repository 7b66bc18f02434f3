#pragma once

// A program started by a test with exactly the environment it is given, in a process group
// of its own (so that a test can signal it as a terminal would), its standard input on
// /dev/null and its output kept in memory files until it has ended.
#include "ExecutableRunner.h"
#include "Ploverkit/base/UniqueFd.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ploverkit::test {

class ChildCommand {
public:
    // `arguments[0]` is the program's path; `environment` holds "NAME=value" entries.
    ChildCommand(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& folder);
    // A child still running is killed with its whole group, and reaped.
    ~ChildCommand();
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    bool isStarted() const { return pid_ > 0; }
    // The child's pid, which is also its process group's id.
    pid_t pid() const { return pid_; }

    // Waits until the child has ended or `timeout` has passed; true when it has ended.
    bool waitFor(std::chrono::milliseconds timeout);
    // Sends `signalNumber` to the child's process group.
    void signalGroup(int signalNumber) const;

    // What it printed and how it ended; the status is -1 until it has ended normally.
    ExecutableResult result() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    UniqueFd output_;
    UniqueFd errors_;
};

// Runs a program to its end (killing it after `timeout`) and gives what it printed.
ExecutableResult runChildCommand(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 const std::string& folder, std::chrono::milliseconds timeout);

} // namespace ploverkit::test
