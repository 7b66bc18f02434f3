#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <string>

namespace ploverkit {

// Creates the folder that holds `socketPath` (new folders 0700) and makes the application's
// own socket folder private again; a folder chosen by the user that already existed keeps
// its permissions.
Expected<void, AgentSocketError> prepareAgentSocketFolder(const std::string& socketPath);

// Takes the lock that makes one copy of the application the owner of `socketPath`, held
// for as long as the returned descriptor lives. Fails with inUse while another copy holds it.
Expected<UniqueFd, AgentSocketError> lockAgentSocketPath(const std::string& socketPath);

} // namespace ploverkit
