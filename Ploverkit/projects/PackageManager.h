#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace ploverkit {

// The package managers a project can run its scripts with. The raw value of each case is
// also the name of its executable and the word shown in a run's echo line.
enum class PackageManager { bun, pnpm, yarn, npm };

// Every manager in the order menus offer them.
inline constexpr std::array<PackageManager, 4> kAllPackageManagers{
    PackageManager::bun, PackageManager::pnpm, PackageManager::yarn, PackageManager::npm};

// "bun", "pnpm", "yarn" or "npm".
QString rawValue(PackageManager manager);

// The manager whose raw value is exactly `text` (case-sensitive, whole text), or none.
std::optional<PackageManager> packageManagerFromRawValue(QStringView text);

} // namespace ploverkit
