#include "Ploverkit/agent/transport/AgentSocketError.h"

#include "Ploverkit/agent/transport/DisplayCheck.h"

#include <cstring>

namespace ploverkit {

AgentSocketError AgentSocketError::pathTooLongFor(std::string socketPath) {
    AgentSocketError error;
    error.kind = Kind::pathTooLong;
    error.path = std::move(socketPath);
    return error;
}

AgentSocketError AgentSocketError::systemCall(std::string callName, int number) {
    AgentSocketError error;
    error.kind = Kind::system;
    error.call = std::move(callName);
    error.errorNumber = number;
    return error;
}

AgentSocketError AgentSocketError::of(Kind kind) {
    AgentSocketError error;
    error.kind = kind;
    return error;
}

AgentSocketError AgentSocketError::cannotAcceptAgentsBecause(std::string reason) {
    AgentSocketError error;
    error.kind = Kind::cannotAcceptAgents;
    error.detail = std::move(reason);
    return error;
}

std::string AgentSocketError::message() const {
    switch (kind) {
    case Kind::pathTooLong:
        return "The path for Ploverkit’s agent socket is too long: " + path;
    case Kind::system: {
        char buffer[256];
        // The GNU strerror_r returns the text, which may or may not be in `buffer`.
        const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
        return call + " failed: " + text;
    }
    case Kind::notRunning:
        return "Ploverkit isn’t running.";
    case Kind::inUse:
        return "Another copy of Ploverkit is already accepting agents.";
    case Kind::noResponse:
        return "Ploverkit closed the connection without answering.";
    case Kind::timedOut:
        return "Ploverkit didn’t answer in time.";
    case Kind::tooLarge:
        return "The message was too large.";
    case Kind::foreignServer:
        return "Ploverkit’s agent socket belongs to another user.";
    case Kind::endedAtStart:
        return missingDisplayMessage().value_or(
            "Ploverkit quit right after it started, before it accepted agents.");
    case Kind::cannotAcceptAgents:
        return "Ploverkit couldn’t accept agents: " + detail;
    }
    return {};
}

} // namespace ploverkit
