#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ploverkit {

// One package.json as package managers name it when they announce the scripts they start.
struct PackageScripts {
    // The package's folder relative to the project's ("packages/web"); empty for the project.
    std::string folder;
    // Its "name" and "version", empty when it has none.
    std::string name;
    std::string version;
    // The "scripts" members whose values are texts, name and command, in file order.
    std::vector<std::pair<std::string, std::string>> scripts;

    friend bool operator==(const PackageScripts&, const PackageScripts&) = default;
};

// The project's own package.json, first, and those of its workspace's packages: the folders
// that package.json's "workspaces" (a list of folder patterns, or an object whose "packages"
// holds one) and pnpm-workspace.yaml's "packages" name. Reads the disk, so it belongs on a
// thread of its own. A package.json that can't be read or isn't valid is left out, except the
// project's, which is then an entry without name or scripts. At most `kMostWorkspacePackages`
// packages are read, and about `kMostWorkspaceBytes` in all.
std::vector<PackageScripts> readWorkspacePackages(const std::string& projectFolder);

// The folder patterns of a pnpm-workspace.yaml's "packages" list, in either of YAML's list
// forms ("- pattern" lines, or "[a, b]"), quoted or not, comments left out.
std::vector<std::string> pnpmWorkspacePatterns(std::string_view yaml);

inline constexpr std::size_t kMostWorkspacePackages = 500;
inline constexpr std::size_t kMostWorkspaceBytes = 64 * 1024 * 1024;

} // namespace ploverkit
