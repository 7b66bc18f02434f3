#pragma once

#include "Ploverkit/agent/server/AgentSocketServer.h"

#include <functional>
#include <optional>
#include <string>

namespace ploverkit {

// Makes the request handler (the controller) when a server is about to start.
using AgentHandlerFactory = std::function<AgentRequestHandler()>;

// Starts the application's agent server on agentSocketPath(), once per process and never
// inside a test host. Main thread. When the server cannot start, writes the one log line
// "Ploverkit isn’t accepting agents: " with the reason, and the application goes on without
// agent access; it never retries.
void startAgentServer(const AgentHandlerFactory& makeHandler);

// The same on a given path, without the test-host check; start-up goes through
// startAgentServer.
void startAgentServerAt(const std::string& socketPath, const AgentHandlerFactory& makeHandler);

// The server that startAgentServer started, or null.
AgentSocketServer* runningAgentServer();

// Why the last start of this process failed, if it did.
std::optional<AgentSocketError> agentServerStartFailure();

// At termination: stops the running server (its socket file goes while it is still its own)
// and releases it with its handler. Main thread.
void stopAgentServer();

} // namespace ploverkit
