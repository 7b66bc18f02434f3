/*
 * Maps each run state to its short display label; a failed run shows its exit code, so code 2
 * gives "Failed (2)".
 */
#include "Ploverkit/projects/RunStatus.h"

namespace ploverkit {

QString RunStatus::statusText() const {
    switch (kind_) {
    case Kind::idle:
        return QString();
    case Kind::starting:
        return QStringLiteral("Starting");
    case Kind::running:
        return QStringLiteral("Running");
    case Kind::stopping:
        return QStringLiteral("Stopping");
    case Kind::succeeded:
        return QStringLiteral("Done");
    case Kind::stopped:
        return QStringLiteral("Stopped");
    case Kind::failed:
        return QStringLiteral("Failed (%1)").arg(exitCode_);
    }
    return QString();
}

} // namespace ploverkit
