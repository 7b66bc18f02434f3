#pragma once

namespace ploverkit {

// Serves the agent commands over MCP on standard input and output until the input ends;
// gives the exit status.
int runMCPServerOnStandardStreams();

} // namespace ploverkit
