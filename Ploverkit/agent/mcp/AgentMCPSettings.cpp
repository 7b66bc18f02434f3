#include "Ploverkit/agent/mcp/AgentMCPServer.h"
#include "Ploverkit/agent/wire/ProductInfo.h"

namespace ploverkit {

std::string mcpServerSettings() {
    // nlohmann's objects keep their keys sorted, and it never escapes slashes.
    const nlohmann::json settings{
        {"mcpServers",
         {{"ploverkit",
           {{"command", runningExecutablePath()}, {"args", nlohmann::json::array({"mcp"})}}}}}};
    try {
        return settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

} // namespace ploverkit
