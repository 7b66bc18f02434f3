#include "Ploverkit/agent/AgentMCPStdio.h"

namespace ploverkit {

// Stands in until the MCP server is built.
int runMCPServerOnStandardStreams() {
    return 0;
}

} // namespace ploverkit
