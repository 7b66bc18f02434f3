/*
 * Maps each package manager to its raw name and back.
 */
#include "Ploverkit/projects/PackageManager.h"

namespace ploverkit {

QString rawValue(PackageManager manager) {
    switch (manager) {
    case PackageManager::bun:
        return QStringLiteral("bun");
    case PackageManager::pnpm:
        return QStringLiteral("pnpm");
    case PackageManager::yarn:
        return QStringLiteral("yarn");
    case PackageManager::npm:
        return QStringLiteral("npm");
    }
    // Reached only for a value outside the four enumerators, and gives an empty string.
    return {};
}

std::optional<PackageManager> packageManagerFromRawValue(QStringView text) {
    // Matches through rawValue, so both directions stay in step; mixed-case or padded text gives
    // none.
    for (const PackageManager manager : kAllPackageManagers) {
        if (text == rawValue(manager))
            return manager;
    }
    return std::nullopt;
}

} // namespace ploverkit
