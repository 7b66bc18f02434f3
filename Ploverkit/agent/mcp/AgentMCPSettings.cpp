#include "Ploverkit/agent/mcp/AgentMCPServer.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/base/FolderIdentity.h"

namespace ploverkit {

std::optional<std::string> chosenAgentSocketPath() {
    const std::string chosen = absolutePath(agentSocketPath());
    if (chosen == absolutePath(agentSocketDirectory() + "/agent.sock"))
        return std::nullopt;
    return chosen;
}

std::string mcpServerSettings() {
    // nlohmann's objects keep their keys sorted, and it never escapes slashes.
    nlohmann::json server{{"command", runningExecutablePath()},
                          {"args", nlohmann::json::array({"mcp"})}};
    // Without it the agent's server would look for the default socket, where nothing (or
    // another copy) listens.
    if (const auto socket = chosenAgentSocketPath())
        server["env"] = {{"PLOVERKIT_AGENT_SOCKET", *socket}};
    const nlohmann::json settings{{"mcpServers", {{"ploverkit", server}}}};
    try {
        return settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

} // namespace ploverkit
