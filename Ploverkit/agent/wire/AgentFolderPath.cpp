// Folders named on the command line or by an MCP client, made absolute and tidy.
#include "Ploverkit/agent/wire/AgentFolderPath.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"

namespace ploverkit {

std::string resolveFolderPath(const std::string& path, const std::string& baseFolder) {
    return absolutePath(expandTilde(path), baseFolder);
}

} // namespace ploverkit
