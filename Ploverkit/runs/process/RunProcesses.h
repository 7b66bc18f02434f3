#pragma once

#include "Ploverkit/runs/process/ProcessTable.h"

#include <sys/types.h>
#include <vector>

namespace ploverkit {

// The live processes of one run, from the system's list of processes: every member of the
// run's session, whatever process group it moved to; every process remembered earlier that
// is still the same one; and every descendant of those, which takes in a child that started
// a session of its own while its parent still belongs to the run. A process that started a
// session of its own and has lost the parent that linked it to the run, as a daemon does,
// is not found. `session` is 0 when the run's session id may name another's session now.
std::vector<ProcessIdentity> liveRunProcesses(const std::vector<ProcessEntry>& table, pid_t session,
                                              const std::vector<ProcessIdentity>& remembered);

} // namespace ploverkit
