#pragma once

#include "Ploverkit/agent/mcp/AgentMCPServer.h"

#include <chrono>
#include <string>
#include <string_view>

namespace ploverkit {

// Serves MCP on two descriptors: reads `inputFd` line by line (LF or CR LF ends a line) until
// it ends, hands each line to a server built over `send`, and writes its answers to
// `outputFd`. At the end of input it waits for the tool calls still running, then gives 0.
// A reader that goes away only stops the writing; it never raises SIGPIPE in this process.
int serveMCP(int inputFd, int outputFd, AgentMCPServer::Send send,
             AgentCurrentFolder currentDirectory,
             std::chrono::milliseconds progressInterval = AgentMCPServer::kProgressInterval);
int serveMCP(int inputFd, int outputFd, AgentMCPServer::Send send, std::string currentDirectory,
             std::chrono::milliseconds progressInterval = AgentMCPServer::kProgressInterval);

// Writes all of `bytes` to `fd`, retrying short writes. A closed reader gives false instead of
// a SIGPIPE: sockets are written with MSG_NOSIGNAL, and for pipes SIGPIPE is blocked in the
// calling thread alone for the length of the write, and a signal the write raised is taken
// back, so nothing changes for other threads or for programs this process starts.
bool writeWithoutBrokenPipeSignal(int fd, std::string_view bytes);

} // namespace ploverkit
