#include "Ploverkit/agent/mcp/AgentMCPStdio.h"

#include "Ploverkit/agent/mcp/AgentMCPStreams.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/agent/wire/CLocaleNumber.h"
#include "Ploverkit/base/FolderIdentity.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace ploverkit {

namespace {

// Tests of a real client shorten the progress interval, so that a call outlives a client's
// time-out of seconds rather than of a minute. Only a shorter interval is taken.
std::chrono::milliseconds progressInterval() {
    constexpr auto kShortest = std::chrono::milliseconds(200);
    const char* chosen = std::getenv("PLOVERKIT_MCP_PROGRESS_INTERVAL_MS");
    if (!chosen || !*chosen)
        return AgentMCPServer::kProgressInterval;
    const std::optional<double> milliseconds = numberInCLocale(chosen);
    if (!milliseconds || !(*milliseconds >= double(kShortest.count()) &&
                           *milliseconds < double(AgentMCPServer::kProgressInterval.count())))
        return AgentMCPServer::kProgressInterval;
    return std::chrono::milliseconds(static_cast<long>(*milliseconds));
}

} // namespace

int runMCPServerOnStandardStreams() {
    const AgentMCPServer::Send send = [](const AgentRequest& request) {
        return sendLaunchingIfNeeded(request);
    };
    return serveMCP(STDIN_FILENO, STDOUT_FILENO, send, currentFolder(), progressInterval());
}

} // namespace ploverkit
