#pragma once

#include "Ploverkit/model/ProjectActivity.h"

#include <QColor>
#include <QString>
#include <optional>

namespace ploverkit {

// The 6-point dot that sums up a project's runs on its tab; an idle project has none.
struct TabActivityDot {
    static constexpr int kDiameter = 6;

    // "Running", "Failed" or "Needs Input"; empty when idle.
    static QString text(ProjectActivity activity);
    // No colour (and no dot) when idle.
    static std::optional<QColor> color(ProjectActivity activity);
};

} // namespace ploverkit
