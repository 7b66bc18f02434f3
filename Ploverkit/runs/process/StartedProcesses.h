#pragma once

#include <chrono>
#include <memory>

namespace ploverkit {

class PKManagedProcess;

// The scripts and shells this app started, each for as long as its process object lives: a
// run holds its process until its end has been handled, and a stop's delayed signals hold
// it until the last of them has been sent. A run's processes can outlive its first one (a
// child that ignores the stop signals, or that moved to a process group of its own), so
// quitting waits while any script's are alive and kills what is left, and gives each shell
// its hang-up's time before it does the same: nothing of a run outlives the app. Any thread.
namespace startedProcesses {

// Notes a script's or shell's process once it has started.
void add(const std::weak_ptr<PKManagedProcess>& process);
// Whether a process of any script's run is still alive.
bool anyScriptProcessLeft();
// Kills every process of every script's run.
void killScriptProcesses();
// Waits up to `grace` for every process of the shells (hung up by now) to end, then kills
// the rest. Blocks the calling thread: for the app's last moment.
void endShellProcesses(std::chrono::milliseconds grace);

} // namespace startedProcesses

} // namespace ploverkit
