#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

namespace ploverkit {

// One process as the system lists it: who started it, which session it belongs to, whether
// it still runs, and when it started. A process id alone may name another process once the
// first has gone; the id with its start time names one process for good.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
    char state = '?'; // 'Z' (a zombie) and 'X' (dead) have ended
    unsigned long long startTime = 0;

    bool hasEnded() const { return state == 'Z' || state == 'X' || state == 'x'; }
};

struct ProcessIdentity {
    pid_t pid = 0;
    unsigned long long startTime = 0;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// Every process of the system now; one that goes while the list is read is left out.
std::vector<ProcessEntry> readProcessTable();
// One process, while it exists (a zombie included).
std::optional<ProcessEntry> readProcessEntry(pid_t pid);

// Sends `signal` to exactly the process `identity` names: not to another that has taken its
// id since. False when it has gone or may not be signalled by us.
bool signalProcess(const ProcessIdentity& identity, int signal);

} // namespace ploverkit
