#pragma once

#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/base/Expected.h"

#include <string>

namespace ploverkit {

// A second launch of the application brings the running copy's main window to the front
// instead of starting another copy. The running copy takes that request on a socket of its
// own beside the agent socket, so agents get no command for it: connecting is the request,
// and the copy answers one line once its window is shown.

// The window socket that goes with `agentSocketPath`: `<path>.window`, or `<path>.win` when
// that would not fit a socket address; either fits for every agent socket path that does.
std::string windowRequestSocketPath(const std::string& agentSocketPath);

// The line the running copy answers with.
inline constexpr const char* kWindowShownReply = "shown";

// Asks the copy that owns `agentSocketPath` to show its main window, and waits (at most
// 10 s) until it says it has. Fails with notRunning when no copy takes the request.
Expected<void, AgentSocketError> askRunningCopyToShowWindow(const std::string& agentSocketPath);

} // namespace ploverkit
