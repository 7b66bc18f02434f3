#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/base/Expected.h"

#include <string>
#include <vector>

namespace ploverkit {

// Starts `arguments[0]` with `arguments` as its argument vector and this process's
// environment, in a session of its own, with its standard streams on /dev/null and no
// other descriptor open. It is not waited for, and no zombie of it stays behind (a
// long-lived MCP server starts the application too). Fails with the system's error of the
// call that failed, the program's execve included. `inheritedFd`, when given, is the one
// descriptor passed on: the program gets it as descriptor 3, named in its environment as
// the start pipe (StartPipe.h).
Expected<void, AgentSocketError> startDetachedProcess(const std::vector<std::string>& arguments,
                                                      int inheritedFd = -1);

// The path of this process's executable; after the file was replaced, the new file there.
std::string ownExecutablePath();

} // namespace ploverkit
