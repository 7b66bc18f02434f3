/*
 * Serves MCP on standard input and output, passing each request to the command line's send, which
 * starts the application when a command needs it.
 */
#include "Ploverkit/agent/AgentMCPStdio.h"

#include "Ploverkit/agent/AgentCommandLine.h"
#include "Ploverkit/agent/AgentMCPStreams.h"

#include <unistd.h>

namespace ploverkit {

int runMCPServerOnStandardStreams() {
    const AgentMCPServer::Send send = [](const AgentRequest& request) {
        return AgentCommandLine::sendLaunchingIfNeeded(request);
    };
    return serveMCP(STDIN_FILENO, STDOUT_FILENO, send, currentFolderPath());
}

} // namespace ploverkit
