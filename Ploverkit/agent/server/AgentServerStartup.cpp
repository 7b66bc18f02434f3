/*
 * Keeps the process's one agent socket server, and the error from its last failed start, in two
 * function-local statics. Starting fills one of them: the server on success, the error on failure.
 * stopAgentServer stops the server and empties its slot, which lets a later start go ahead.
 */
#include "Ploverkit/agent/server/AgentServerStartup.h"

#include "Ploverkit/agent/server/AgentLogging.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/model/TestHost.h"

#include <QtGlobal>
#include <memory>

namespace ploverkit {

namespace {

// Only the main thread touches it.
std::unique_ptr<AgentSocketServer>& serverSlot() {
    static std::unique_ptr<AgentSocketServer> server;
    return server;
}

std::optional<AgentSocketError>& startFailureSlot() {
    static std::optional<AgentSocketError> failure;
    return failure;
}

} // namespace

void startAgentServer(const AgentHandlerFactory& makeHandler) {
    if (isTestHost())
        return;
    startAgentServerAt(agentSocketPath(), makeHandler);
}

void startAgentServerAt(const std::string& socketPath, const AgentHandlerFactory& makeHandler) {
    // While a server is held, starting again does nothing, and the handler factory is not called.
    if (serverSlot())
        return;
    auto server = std::make_unique<AgentSocketServer>(socketPath, makeHandler());
    if (auto started = server->start(); !started) {
        qCWarning(lcAgent, "Ploverkit isn’t accepting agents: %s",
                  started.error().message().c_str());
        // On failure the new server goes out of scope here, so only the error is kept.
        startFailureSlot() = started.error();
        return;
    }
    // A success clears any earlier failure, so agentServerStartFailure describes only the latest
    // start.
    startFailureSlot().reset();
    serverSlot() = std::move(server);
}

AgentSocketServer* runningAgentServer() {
    return serverSlot().get();
}

std::optional<AgentSocketError> agentServerStartFailure() {
    return startFailureSlot();
}

void stopAgentServer() {
    if (auto& server = serverSlot()) {
        // Stops the server before releasing it, so the socket is closed while the server still
        // exists.
        server->stop();
        server.reset();
    }
}

} // namespace ploverkit
