#pragma once

#include <QString>

namespace ploverkit {

// Whether agents may change things (open, run, restart, stop, type). Listing, reading output
// and waiting are always answered.
enum class AgentPermission { allowed, denied };

// "allowed" or "denied".
QString rawValue(AgentPermission permission);

} // namespace ploverkit
