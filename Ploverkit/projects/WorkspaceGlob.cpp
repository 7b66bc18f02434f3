/*
 * Expands workspace glob patterns into package folders under a root and tests single paths against
 * such patterns. partsOf splits a pattern into parts, refusing absolute paths and "..", dropping
 * empty and "." parts and folding repeated "**"; a leading "!" marks a negation. PatternWalk walks
 * the tree for each included pattern, stepping straight into literal parts and listing folders for
 * wildcards and "**", within a depth limit, a folder budget and a listing budget. A reached folder
 * is kept once, only when no negation matches it and it holds a regular package.json file.
 */
#include "Ploverkit/projects/WorkspaceGlob.h"

#include "Ploverkit/base/ProgramText.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace ploverkit {

namespace {

using Parts = std::vector<std::string>;

// "**" reaches at most this many folders down.
constexpr std::size_t kDeepestFolder = 16;

// The pattern's parts, or none when it names nothing inside the workspace.
std::optional<Parts> partsOf(std::string_view pattern) {
    pattern = trimmedBlanks(pattern);
    if (pattern.empty() || pattern.front() == '/')
        return std::nullopt;
    Parts parts;
    std::size_t start = 0;
    while (start <= pattern.size()) {
        std::size_t end = pattern.find('/', start);
        if (end == std::string_view::npos)
            end = pattern.size();
        const std::string_view part = pattern.substr(start, end - start);
        // One ".." anywhere refuses the whole pattern, so no pattern climbs above the root.
        if (part == "..")
            return std::nullopt;
        // Two "**" in a row match what one does.
        if (!part.empty() && part != "." &&
            !(part == "**" && !parts.empty() && parts.back() == "**"))
            parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

bool matchesName(const std::string& pattern, const std::string& name) {
    // FNM_PERIOD keeps a wildcard from matching a leading dot, so "*" does not match ".cache".
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// Whether the pattern's parts match the path's, "**" standing for any number of folders.
bool partsMatch(const Parts& pattern, const Parts& path) {
    // matches[p][q]: whether pattern parts from p on match path parts from q on.
    std::vector<std::vector<char>> matches(pattern.size() + 1,
                                           std::vector<char>(path.size() + 1, 0));
    // Both lists used up is the only base match; the table is filled from the back, so each cell
    // reads only cells already set.
    matches[pattern.size()][path.size()] = 1;
    for (std::size_t p = pattern.size(); p-- > 0;) {
        for (std::size_t q = path.size() + 1; q-- > 0;) {
            if (pattern[p] == "**")
                matches[p][q] = matches[p + 1][q] || (q < path.size() && matches[p][q + 1]);
            else
                matches[p][q] =
                    q < path.size() && matchesName(pattern[p], path[q]) && matches[p + 1][q + 1];
        }
    }
    return matches[0][0] != 0;
}

// A part without *, ? or [ is tested with one stat instead of a listing.
bool hasWildcard(const std::string& part) {
    return part.find_first_of("*?[") != std::string::npos;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// node_modules is never entered, even when a pattern names it literally.
bool mayEnter(const std::string& name) {
    return name != "node_modules" && name != "." && name != "..";
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + '/' + name;
}

class PatternWalk {
public:
    // Ten listings are allowed per wanted folder, 100 for maxFolders 10, so a wide "**" search
    // stops even when few folders match.
    PatternWalk(const std::string& root, std::vector<Parts> negations, std::size_t maxFolders)
        : root_(root)
        , negations_(std::move(negations))
        , maxFolders_(maxFolders)
        , listingsLeft_(maxFolders * 10) {}

    void walk(const Parts& pattern, std::size_t index, const std::string& relative,
              std::size_t depth) {
        // Depth counts folders below the root; a branch deeper than kDeepestFolder is dropped.
        if (isFull() || depth > kDeepestFolder)
            return;
        if (index == pattern.size()) {
            consider(relative);
            return;
        }
        const std::string& part = pattern[index];
        if (part == "**") {
            // "**" first matches zero folders, then re-enters each child at the same index, giving
            // a sorted depth-first order.
            walk(pattern, index + 1, relative, depth);
            for (const std::string& child : children(relative))
                walk(pattern, index, joined(relative, child), depth + 1);
        } else if (!hasWildcard(part)) {
            // A literal part spends no listing, and may name a hidden folder such as ".config"
            // that listings skip.
            if (mayEnter(part) && isFolder(pathOf(joined(relative, part))))
                walk(pattern, index + 1, joined(relative, part), depth + 1);
        } else {
            for (const std::string& child : children(relative))
                if (matchesName(part, child))
                    walk(pattern, index + 1, joined(relative, child), depth + 1);
        }
    }

    std::vector<std::string> takeFolders() { return std::move(folders_); }

private:
    bool isFull() const { return folders_.size() >= maxFolders_ || listingsLeft_ == 0; }

    std::string pathOf(const std::string& relative) const {
        return relative.empty() ? root_ : root_ + '/' + relative;
    }

    // The visible folders in `relative`, by name.
    std::vector<std::string> children(const std::string& relative) {
        std::vector<std::string> names;
        if (listingsLeft_ == 0)
            return names;
        // Counted before opening, so a folder that can't be opened still uses up a listing.
        --listingsLeft_;
        DIR* folder = ::opendir(pathOf(relative).c_str());
        if (!folder)
            return names;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.starts_with('.') || !mayEnter(name))
                continue;
            // DT_LNK and DT_UNKNOWN need a stat, so links to folders and file systems that report
            // no type still count.
            const bool folderEntry = entry->d_type == DT_DIR ||
                                     ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                      isFolder(pathOf(joined(relative, name))));
            if (folderEntry)
                names.push_back(name);
        }
        ::closedir(folder);
        // Sorted, so results don't depend on readdir order.
        std::sort(names.begin(), names.end());
        return names;
    }

    void consider(const std::string& relative) {
        // The workspace's own folder is its project, not one of its packages.
        if (relative.empty() || seen_.contains(relative))
            return;
        seen_.insert(relative);
        const Parts path = *partsOf(relative);
        // A negation only stops a folder from being kept; the walk still goes through it, so its
        // subfolders can match.
        for (const Parts& negation : negations_)
            if (partsMatch(negation, path))
                return;
        if (isRegularFile(pathOf(relative) + "/package.json"))
            folders_.push_back(relative);
    }

    // Refers to the caller's string, which must outlive the walk; expandWorkspacePatterns keeps it
    // for the whole call.
    const std::string& root_;
    const std::vector<Parts> negations_;
    const std::size_t maxFolders_;
    std::size_t listingsLeft_;
    // Shared across all included patterns, so a folder two patterns reach is kept once, at its
    // first match.
    std::set<std::string> seen_;
    std::vector<std::string> folders_;
};

} // namespace

// Both sides go through partsOf, so "./packages//a" equals "packages/a" and an absolute or ".."
// path never matches.
bool workspacePatternMatches(std::string_view pattern, std::string_view relativePath) {
    const auto patternParts = partsOf(pattern);
    const auto pathParts = partsOf(relativePath);
    return patternParts && pathParts && partsMatch(*patternParts, *pathParts);
}

std::vector<std::string> expandWorkspacePatterns(const std::string& root,
                                                 const std::vector<std::string>& patterns,
                                                 std::size_t maxFolders) {
    std::vector<Parts> included;
    std::vector<Parts> negations;
    for (const std::string& pattern : patterns) {
        const std::string_view text = trimmedBlanks(pattern);
        // "! packages/old" becomes the negation [packages, old], since partsOf trims the rest
        // again.
        const bool negated = text.starts_with('!');
        if (auto parts = partsOf(negated ? text.substr(1) : text))
            (negated ? negations : included).push_back(std::move(*parts));
    }
    PatternWalk walk(root, std::move(negations), maxFolders);
    // Patterns run in their given order and share one budget, so earlier patterns can use it up
    // before later ones run.
    for (const Parts& pattern : included)
        walk.walk(pattern, 0, std::string(), 0);
    return walk.takeFolders();
}

} // namespace ploverkit
