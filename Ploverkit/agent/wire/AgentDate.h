#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// The internet date-time form in UTC with whole seconds, such as 2025-01-31T09:05:00Z.
std::string formatAgentDate(AgentDate date);

// Reads the internet date-time form without a fraction of a second: the designator Z or
// a numeric offset such as +02:00. Anything else gives no value.
std::optional<AgentDate> parseAgentDate(std::string_view text);

} // namespace ploverkit
