#pragma once

#include <optional>
#include <string>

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

} // namespace ploverkit
