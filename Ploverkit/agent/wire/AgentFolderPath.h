#pragma once

#include "Ploverkit/base/Expected.h"

#include <string>

namespace ploverkit {

// This process's current folder, or why it cannot be read.
using AgentCurrentFolder = Expected<std::string, std::string>;

// `path` with a leading ~ expanded, made absolute against `baseFolder`, and with ".", ".."
// and doubled slashes removed.
std::string resolveFolderPath(const std::string& path, const std::string& baseFolder);

} // namespace ploverkit
