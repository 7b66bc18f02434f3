/*
 * Derives the window socket path from the agent socket path and makes the show-window request. It
 * connects, waits up to kAnswerTimeoutSeconds for one line, and accepts only the exact reply.
 */
#include "Ploverkit/agent/transport/RunningCopyWindow.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"

namespace ploverkit {

namespace {

constexpr double kAnswerTimeoutSeconds = 10;

} // namespace

std::string windowRequestSocketPath(const std::string& agentSocketPath) {
    std::string path = agentSocketPath + ".window";
    // The shorter suffix is taken without checking its length again.
    if (path.size() > socketAddressRoom)
        path = agentSocketPath + ".win";
    return path;
}

Expected<void, AgentSocketError> askRunningCopyToShowWindow(const std::string& agentSocketPath) {
    // Connecting checks that the copy listening there runs as this user.
    auto connection =
        connectAgentSocket(windowRequestSocketPath(agentSocketPath), socketAddressRoom);
    if (!connection)
        return unexpected(connection.error());
    setSocketTimeout(connection->get(), SocketTimeoutOption::receive, kAnswerTimeoutSeconds);
    auto answer = readMessageLine(connection->get(), 64);
    if (!answer)
        return unexpected(answer.error());
    // No line at all (an empty optional) or any line other than kWindowShownReply gives
    // noResponse.
    if (!answer->has_value() || **answer != kWindowShownReply)
        return unexpected(AgentSocketError::of(AgentSocketError::Kind::noResponse));
    return {};
}

} // namespace ploverkit
