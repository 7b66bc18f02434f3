#pragma once

#include "Ploverkit/base/Expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ploverkit {

// `path` without "." components, empty components (repeated or trailing slashes) and each
// ".." together with the component before it; ".." at the root stays at the root. A
// relative path stays relative ("." when nothing is left). Symbolic links are left alone.
std::string standardizedPath(std::string_view path);

// This process's current folder, or the sentence that tells why it cannot be read (it was
// removed, say). The command line, the MCP server and the application all ask this one
// function, so none of them guesses a folder it could not read.
Expected<std::string, std::string> currentFolder();

// The name of a folder: the last component of its standardized path, whatever slashes end
// it; "/" for the root. Every place that names a project by its folder uses this.
std::string folderName(std::string_view folder);

// `path` made absolute from `baseFolder` when it is relative, then standardized.
std::string absolutePath(std::string_view path, const std::string& baseFolder);
// The same from this process's current folder; a relative path stays relative (standardized)
// when the current folder cannot be read.
std::string absolutePath(std::string_view path);

// The folder above an absolute, standardized `folder`; none above "/".
std::optional<std::string> parentFolder(std::string_view folder);
// The folder that holds the file `path` names: "." for a bare name, "/" for a file in the root.
std::string containingFolder(std::string_view path);

// What a file is on disk, whatever path reaches it: two paths that resolve to one file,
// through links or not, give equal identities.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names, after links; none when it can't be examined.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Whether two paths name the same folder: equal once made absolute and standardized, equal
// once symbolic links are resolved, or else the same device and inode. A folder that cannot
// be examined is never the same as another, so two missing folders at different paths
// differ. The command line, the agents and the application all decide with this one test.
bool isSameFolder(const std::string& a, const std::string& b);

} // namespace ploverkit
