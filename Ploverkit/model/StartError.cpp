#include "Ploverkit/model/StartError.h"

namespace ploverkit {

QString StartError::message() const {
    switch (kind_) {
    case Kind::alreadyRunning:
        return QStringLiteral("“%1” is already running.").arg(text_);
    case Kind::noPackageManager:
        return text_;
    case Kind::missingTool:
        return QStringLiteral("Ploverkit couldn’t find %1. Install it or choose another package "
                              "manager.")
            .arg(rawValue(manager_));
    case Kind::notAScript:
        return QStringLiteral("That’s a section heading, not a script.");
    }
    return {};
}

} // namespace ploverkit
