#pragma once

#include "Ploverkit/base/Expected.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ploverkit {

// Where the search for a project starts from a path an agent or the command line gave:
// "~" and "~user" expanded (`home` for "~"), made absolute from the current folder and
// standardized; the parent folder when something other than a folder exists there. A path
// that does not exist is taken as a folder.
std::string projectSearchStart(const std::string& path, const std::string& home);

// The project a path belongs to: the nearest folder at or above its search start that holds
// a "package.json". The home folder and "/" are searched; nothing above the home folder is.
// The command line, the MCP server and the application's agent controller all decide with
// this one function, so they name the same project for the same path.
std::optional<std::string> findProjectFolder(const std::string& path, const std::string& home);

// The same with this user's home folder.
std::optional<std::string> findProjectFolder(const std::string& path);

// Why a path can't name a project: the system would cut it at a NUL byte, or refuse it as
// longer than it takes.
enum class ProjectPathProblem { holdsNul, tooLong };

// The project a path names, given the folders of the open projects in tab order.
struct ProjectPathMatch {
    // The open project named: the one whose folder lies nearest above the path, up to the
    // nearest package.json folder (that folder included); else the one of that folder.
    std::optional<std::size_t> openFolder;
    // Without an open one: the nearest package.json folder. Neither: no project.
    std::optional<std::string> folder;
};

// Decides which project `path` names, touching the disk (so never on the main thread of the
// application): a walk up from the path's search start, each folder examined once, so a
// deep path costs time in proportion to its length. A path holding a NUL byte, or longer
// than the system takes, is refused before anything is looked at.
Expected<ProjectPathMatch, ProjectPathProblem>
matchProjectPath(const std::string& path, const std::string& home,
                 const std::vector<std::string>& openFolders);

} // namespace ploverkit
