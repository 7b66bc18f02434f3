#pragma once

#include <QString>
#include <optional>

namespace ploverkit {

// Where a walk for a project starts from an agent's path: "~" and "~user" expanded, made
// absolute from the current folder and standardized; the parent folder when something other
// than a folder exists there. A path that does not exist is taken as a folder.
QString projectSearchStart(const QString& path, const QString& home);

// The nearest folder at or above `path` that holds a package.json. The home folder and "/"
// are searched; nothing above the home folder is.
std::optional<QString> findProjectFolder(const QString& path, const QString& home);

// The folder above `folder`, or none at the top.
std::optional<QString> parentFolder(const QString& folder);

} // namespace ploverkit
