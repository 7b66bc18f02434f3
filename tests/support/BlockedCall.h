#pragma once

// What a process waits for, from /proc/<pid>/syscall: the system call it is blocked in and
// that call's first argument. A test reads it to know that a program has got somewhere (a
// shell at its prompt, a program asleep between two looks) without waiting for a time.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>

namespace ploverkit::test {

struct BlockedCall {
    long number = -1;
    unsigned long firstArgument = 0;
};

// Nothing while the process runs, or once it has ended.
inline std::optional<BlockedCall> blockedCall(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    BlockedCall call;
    std::string argument;
    if (!(file >> call.number >> argument) || call.number < 0)
        return std::nullopt;
    call.firstArgument = std::stoul(argument, nullptr, 16);
    return call;
}

// Whether `pid` waits to read its terminal (standard input), as a shell does once it has
// shown its prompt: a read of descriptor 0, or readline's select on that descriptor alone.
inline bool waitsToReadItsTerminal(pid_t pid) {
    const auto call = blockedCall(pid);
    if (!call)
        return false;
    if (call->number == SYS_read)
        return call->firstArgument == 0;
    return (call->number == SYS_pselect6 || call->number == SYS_select) && call->firstArgument == 1;
}

// Whether `pid` sleeps (a program waiting between two looks at something).
inline bool isAsleep(pid_t pid) {
    const auto call = blockedCall(pid);
    return call && (call->number == SYS_clock_nanosleep || call->number == SYS_nanosleep);
}

} // namespace ploverkit::test
