#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// Before an open, run or restart opens a project that isn't open, Ploverkit asks in its
// window, and the request waits for the answer. On a terminal the command line says so at
// once, so that nobody waits in silence for a question they haven't seen. The commands
// that may ask are those that startsApplication (AgentLaunchingSend.h).

// The status request for the project that `request` names.
AgentRequest statusOfProject(const AgentRequest& request);

// The name of the project that `request` may have Ploverkit ask about, as `status` (the
// answer to statusOfProject) tells: a project that isn't open, whose package.json loaded and
// that, for run and restart, lists the script. None when it won't ask, or `status` can't
// tell.
std::optional<std::string> projectToAskAbout(const AgentRequest& request,
                                             const AgentResponse& status);

// What the terminal is told at once.
std::string openQuestionNote(std::string_view projectName);
// The failure of such a request that got no answer in time.
std::string unansweredOpenQuestion(std::string_view projectName);

} // namespace ploverkit
