/*
 * Maps a project's activity to the words and colour of its tab's dot: running is green, failed
 * red, needing input amber.
 */
#include "Ploverkit/interface/tabs/TabActivityDot.h"

#include "Ploverkit/interface/style/Palette.h"

namespace ploverkit {

QString TabActivityDot::text(ProjectActivity activity) {
    switch (activity) {
    case ProjectActivity::running:
        return QStringLiteral("Running");
    case ProjectActivity::failed:
        return QStringLiteral("Failed");
    case ProjectActivity::needsInput:
        return QStringLiteral("Needs Input");
    // Idle, like any value not listed, falls through to the empty string below, which callers take
    // as no activity text.
    case ProjectActivity::idle:
        break;
    }
    return {};
}

std::optional<QColor> TabActivityDot::color(ProjectActivity activity) {
    switch (activity) {
    case ProjectActivity::running:
        return SystemColors::green();
    case ProjectActivity::failed:
        return SystemColors::red();
    case ProjectActivity::needsInput:
        return Palette::accentAmber();
    // Idle gets no colour, so no dot is drawn.
    case ProjectActivity::idle:
        break;
    }
    return std::nullopt;
}

} // namespace ploverkit
