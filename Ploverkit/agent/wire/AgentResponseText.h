#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <string>

namespace ploverkit {

// The text form of agent answers, as the command line prints them and the MCP tools return
// them. Keeps no state, so any thread may call it.

// One line: the run's script, project and state, and how a wait ended.
std::string describeRun(const AgentRun& run);
// A block of lines: the project, its problem and its scripts.
std::string describeProject(const AgentProject& project);
// The whole text of an answer, ok or not.
std::string describeResponse(const AgentResponse& response);

} // namespace ploverkit
