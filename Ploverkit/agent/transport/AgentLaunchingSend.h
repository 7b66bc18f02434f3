#pragma once

#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <functional>
#include <string>

namespace ploverkit {

// Sending one request for the command line or the MCP server, starting the application when
// the command needs it running. Keeps no state, so any thread may call it.

// Starts the application in the background and waits for its agent socket.
using AppLauncher = std::function<Expected<void, AgentSocketError>()>;

// Starts this executable with no arguments, detached in its own session, and waits up to
// 20 s for the agent socket to accept a connection. Fails with the system's error when the
// program cannot be started, and with notRunning when the socket never answers; when the
// copy it started ends first, at once, with the reason in one line on standard error.
Expected<void, AgentSocketError> launchApp();

// Whether the command needs the application running, so that a send starts it: run,
// restart and open.
bool startsApplication(AgentRequest::Command command);

// Sends `request` to the socket that agentSocketPath() names. When nothing listens there,
// starts the application with `launch` and sends once more, whatever the command.
Expected<AgentResponse, AgentExchangeError> sendLaunching(const AgentRequest& request,
                                                          const AppLauncher& launch = launchApp);

// Sends `request` to the socket that agentSocketPath() names, with sendLaunching when the
// command startsApplication.
Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request);
// The same with another way of starting the application (tests use it to stay clear of
// starting the real one).
Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request,
                                                                  const AppLauncher& launch);

// What to tell the user when a send failed, chosen by the request's command and by whether
// a command here could start the application: only where there is a display to show it on.
std::string sendFailureMessage(const AgentExchangeError& error, AgentRequest::Command command);
std::string sendFailureMessage(const AgentExchangeError& error, AgentRequest::Command command,
                               bool canStartApplication);

} // namespace ploverkit
