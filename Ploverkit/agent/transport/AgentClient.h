#pragma once

#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <string>
#include <variant>

namespace ploverkit {

// Why one exchange with the application failed: the socket, or a record that could not be
// written or read.
struct AgentExchangeError {
    std::variant<AgentSocketError, AgentJSONError> cause;

    std::string message() const;
    // The socket failure, or null when a record could not be coded.
    const AgentSocketError* socketError() const;

    bool operator==(const AgentExchangeError&) const = default;
};

// The receive time-out for `request`: 330 s, plus the request's wait (at most 600 s) when it
// carries a finite wait above zero.
double agentReceiveTimeout(const AgentRequest& request);

// One exchange on its own connection: writes the request as one line and reads the answer
// line. Blocks the calling thread, bounded by the time-outs.
Expected<AgentResponse, AgentExchangeError> sendAgentRequest(const AgentRequest& request,
                                                             const std::string& socketPath);

} // namespace ploverkit
