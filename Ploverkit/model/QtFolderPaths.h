#pragma once

#include <QString>

namespace ploverkit {

// The standardized form of a folder path: absolute (relative paths are taken from the
// current folder), without "." and ".." components, repeated slashes or a trailing slash.
// Symbolic links are left as they are.
QString standardizedFolderPath(const QString& path);

// The application's form of the one folder test of base/FolderIdentity.h.
// Whether two paths name the same folder: equal once standardized, equal once symbolic links
// are resolved, or else the same device and inode. A folder that cannot be examined is
// never the same as another, so two missing folders at different paths differ.
bool isSameFolder(const QString& a, const QString& b);

// The name of a project's folder, as base/FolderIdentity.h's folderName gives it.
QString folderName(const QString& folder);

// The user's home folder as base/HomeFolder.h reads it; empty when nothing knows it (never
// the root standing in for it).
QString homeFolderPath();

} // namespace ploverkit
