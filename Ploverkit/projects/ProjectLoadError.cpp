/*
 * Turns a load error's kind into one user-facing sentence; only the invalid-file kind appends the
 * reader's message.
 */
#include "Ploverkit/projects/ProjectLoadError.h"

namespace ploverkit {

QString ProjectLoadError::description() const {
    switch (kind_) {
    case Kind::invalidPackageJSON:
        return QStringLiteral("This package.json file isn’t valid: ") + message_;
    case Kind::noPackageJSON:
        return QStringLiteral("This folder doesn’t contain a package.json file.");
    case Kind::unreadablePackageJSON:
        return QStringLiteral("Ploverkit couldn’t read this package.json file.");
    }
    // Reached only for a value outside Kind, giving empty text.
    return QString();
}

} // namespace ploverkit
