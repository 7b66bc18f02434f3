/*
 * Maps each run status kind to its dot colour, using the shared palette and the status colours.
 */
#include "Ploverkit/interface/style/RunStatusColor.h"

#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/projects/RunStatus.h"

namespace ploverkit {

std::optional<QColor> runStatusColor(const RunStatus& status) {
    // Idle breaks out of the switch and gets no colour, as does any kind the switch does not list.
    switch (status.kind()) {
    case RunStatus::Kind::failed:
        return SystemColors::red();
    case RunStatus::Kind::starting:
    case RunStatus::Kind::running:
    case RunStatus::Kind::stopping:
        return SystemColors::green();
    case RunStatus::Kind::succeeded:
        return Palette::accentBlue();
    case RunStatus::Kind::stopped:
        return Palette::textTertiary();
    case RunStatus::Kind::idle:
        break;
    }
    return std::nullopt;
}

} // namespace ploverkit
