/*
 * Carries one request to the application and back over a fresh connection to the agent socket. Any
 * failure is wrapped in AgentExchangeError, whose cause is either a socket error or a JSON coding
 * error. sendAgentRequest encodes the request, checks it against the size cap, connects and sets
 * both time-outs. It then writes the line, reads one answer line and decodes it, returning at the
 * first step that fails.
 */
#include "Ploverkit/agent/transport/AgentClient.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/wire/AgentLimits.h"

#include <algorithm>
#include <cmath>

namespace ploverkit {

std::string AgentExchangeError::message() const {
    if (const auto* socket = socketError())
        return socket->message();
    // Whatever is not a socket error is the JSON error, the variant's only other alternative.
    return std::get<AgentJSONError>(cause).description;
}

const AgentSocketError* AgentExchangeError::socketError() const {
    return std::get_if<AgentSocketError>(&cause);
}

double agentReceiveTimeout(const AgentRequest& request) {
    // Example: a wait of 20 s gives 20 + 330 = 350 s when kLongestWaitSeconds is at least 20. A
    // NaN, infinite, zero or negative wait falls back to 330 alone.
    if (request.waitSeconds && std::isfinite(*request.waitSeconds) && *request.waitSeconds > 0)
        return std::min(*request.waitSeconds, double(kLongestWaitSeconds)) +
               agentClientReceiveTimeout;
    return agentClientReceiveTimeout;
}

Expected<AgentResponse, AgentExchangeError> sendAgentRequest(const AgentRequest& request,
                                                             const std::string& socketPath) {
    // Lifts each step's own error type into the exchange error's variant, so every early return
    // has the same type.
    auto failure = [](auto error) { return unexpected(AgentExchangeError{std::move(error)}); };

    auto line = sharedAgentEncoder().encode(request);
    if (!line)
        return failure(line.error());
    // The application would refuse it unread; say so instead of a broken pipe halfway.
    if (line->size() > agentRequestSizeCap)
        return failure(AgentSocketError::of(AgentSocketError::Kind::tooLarge));
    // The line feed is added after the size check, so the cap counts the record without it, as the
    // cap's own rule says.
    line->push_back('\n');

    auto connection = connectAgentSocket(socketPath);
    if (!connection)
        return failure(connection.error());
    const int fd = connection->get();
    // The receive time-out leaves room for the server's wait and is set before writing, so the
    // read below is bounded.
    setSocketTimeout(fd, SocketTimeoutOption::receive, agentReceiveTimeout(request));
    setSocketTimeout(fd, SocketTimeoutOption::send, agentClientSendTimeout);
    if (auto written = writeAll(*line, fd); !written)
        return failure(written.error());

    auto answer = readMessageLine(fd, agentResponseSizeCap);
    if (!answer)
        return failure(answer.error());
    // The peer closed the connection before sending any byte back.
    if (!answer->has_value())
        return failure(AgentSocketError::of(AgentSocketError::Kind::noResponse));

    auto response = sharedAgentDecoder().decode<AgentResponse>(**answer);
    if (!response)
        return failure(response.error());
    return std::move(response).value();
}

} // namespace ploverkit
