#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace ploverkit {

// Whether agents may change things (open, run, restart, stop, type). Listing, reading output
// and waiting are always answered.
enum class AgentPermission { allowed, denied };

// "allowed" or "denied".
QString rawValue(AgentPermission permission);
// The permission whose raw value is exactly `text`, or none.
std::optional<AgentPermission> agentPermissionFromRawValue(QStringView text);

} // namespace ploverkit
