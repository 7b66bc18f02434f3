#include "Ploverkit/agent/mcp/AgentMCPStdio.h"

#include "Ploverkit/agent/mcp/AgentMCPStreams.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/base/FolderIdentity.h"

#include <unistd.h>

namespace ploverkit {

int runMCPServerOnStandardStreams() {
    const AgentMCPServer::Send send = [](const AgentRequest& request) {
        return sendLaunchingIfNeeded(request);
    };
    return serveMCP(STDIN_FILENO, STDOUT_FILENO, send, currentFolder());
}

} // namespace ploverkit
