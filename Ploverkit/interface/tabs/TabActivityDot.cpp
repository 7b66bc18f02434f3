#include "Ploverkit/interface/tabs/TabActivityDot.h"

#include "Ploverkit/interface/tabs/ChromePalette.h"

namespace ploverkit {

QString TabActivityDot::text(ProjectActivity activity) {
    switch (activity) {
    case ProjectActivity::running:
        return QStringLiteral("Running");
    case ProjectActivity::failed:
        return QStringLiteral("Failed");
    case ProjectActivity::needsInput:
        return QStringLiteral("Needs Input");
    case ProjectActivity::idle:
        break;
    }
    return {};
}

std::optional<QColor> TabActivityDot::color(ProjectActivity activity) {
    switch (activity) {
    case ProjectActivity::running:
        return ChromePalette::systemGreen();
    case ProjectActivity::failed:
        return ChromePalette::systemRed();
    case ProjectActivity::needsInput:
        return ChromePalette::accentAmber();
    case ProjectActivity::idle:
        break;
    }
    return std::nullopt;
}

} // namespace ploverkit
