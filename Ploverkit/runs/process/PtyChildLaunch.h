#pragma once

#include "Ploverkit/base/ChildLaunch.h"

#include <sys/types.h>

namespace ploverkit {

// Spawns the child in a new session and process group of its own whose controlling
// terminal is the pseudo-terminal (its group in the foreground), with the slave on
// descriptors 0, 1 and 2 and nothing else open; closing the master then hangs the child
// up. Returns 0 or the spawn's error number (a missing folder or program included).
int spawnOnControllingTerminal(ChildLaunch& launch, int master, pid_t& pid);

// Forks the child into a new session whose controlling terminal is the slave. A bad folder
// or program does not fail here: the child ends with 126 or 127. Returns 0 or the fork's
// error number.
int forkWithControllingTerminal(const ChildLaunch& launch, int slave, pid_t& pid);

// The status of a waited-for child: the exit code, 128 plus the terminating signal, or -1
// for a stopped child.
int decodeWaitStatus(int status);

} // namespace ploverkit
