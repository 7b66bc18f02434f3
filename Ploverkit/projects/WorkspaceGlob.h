#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// The folder patterns with which a workspace names its packages ("packages/*", "apps/**",
// "tools/cli", "!**/fixtures/**"): parts separated by "/", where "*", "?" and "[...]"
// match within one folder name and "**" matches any number of folders.

// Whether `pattern` (without a leading "!") matches the folder path `relativePath`, both
// relative to the workspace's folder.
bool workspacePatternMatches(std::string_view pattern, std::string_view relativePath);

// The folders under `root` that hold a package.json and that a pattern names, and that no
// negated pattern ("!...") names: relative paths, each once, in the order the patterns
// find them. Hidden folders and node_modules are never entered, nor is anything outside
// `root` (a pattern with ".." or an absolute one names nothing). The walk is bounded: at
// most `maxFolders` results, and at most ten times as many folders looked into.
std::vector<std::string> expandWorkspacePatterns(const std::string& root,
                                                 const std::vector<std::string>& patterns,
                                                 std::size_t maxFolders);

} // namespace ploverkit
