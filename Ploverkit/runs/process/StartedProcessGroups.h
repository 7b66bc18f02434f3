#pragma once

#include <memory>

namespace ploverkit {

class PKManagedProcess;

// The process groups of the scripts this app started, each for as long as its process
// object lives: a run holds its process until its end has been handled, and a stop's
// delayed signals hold it until the last of them has been sent. A script's group can
// outlive its first process (a child that ignores the stop signals still holds the
// terminal), so quitting waits while any of these groups has members and kills what is
// left: nothing of a run outlives the app. Any thread.
namespace startedProcessGroups {

// Notes a script's process once it has started.
void add(const std::weak_ptr<PKManagedProcess>& process);
// Whether a member of any noted group is still alive.
bool anyHaveMembers();
// Kills every noted group that still has members.
void killAll();

} // namespace startedProcessGroups

} // namespace ploverkit
