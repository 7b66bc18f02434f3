#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <string>

namespace ploverkit {

// The answer to a request that could not be read or decoded.
AgentResponse didNotUnderstandAnswer(const std::string& reason);

// The answer to a connection whose request line did not come whole within the receive
// time-out (or that waited longest while the server was full): the request was never
// complete, so it is neither misunderstood nor unanswered by Ploverkit.
AgentResponse unfinishedRequestAnswer();

// Encodes and writes one answer line, blocking up to the connection's send time-out. An
// answer that cannot be encoded, and a write that fails, leave the connection to be closed
// by its owner without an answer.
void writeReply(const AgentResponse& response, int fd);

// The same for a small answer on a non-blocking connection that has had nothing written
// yet: its send buffer takes the whole line, and whatever it does not take is dropped.
void writeReplyWithoutWaiting(const AgentResponse& response, int fd);

} // namespace ploverkit
