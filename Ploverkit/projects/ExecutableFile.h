#pragma once

#include <QString>

namespace ploverkit {

// True when `path` (after symbolic links) is a regular file that this process may execute.
// A directory with its search bit set is not an executable file.
bool isExecutableFile(const QString& path);

} // namespace ploverkit
