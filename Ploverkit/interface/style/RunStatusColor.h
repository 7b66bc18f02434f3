#pragma once

#include <QColor>
#include <optional>

namespace ploverkit {

class RunStatus;

// The colour of a run's status dot, the same in the sidebar, the output header and the tray:
// green while it runs, blue when it succeeded, red when it failed, grey when stopped; none
// before its first run.
std::optional<QColor> runStatusColor(const RunStatus& status);

} // namespace ploverkit
