#pragma once

#include <string>

namespace ploverkit {

// A failure of the agent socket, with its user-facing message.
struct AgentSocketError {
    enum class Kind {
        pathTooLong, // payload: path
        system,      // payload: call, errorNumber
        notRunning,
        inUse,
        noResponse,
        timedOut,
        tooLarge,
        foreignServer, // the socket is served by a process of another user
        endedAtStart,  // the copy started for a command quit before it accepted agents
    };

    Kind kind = Kind::system;
    std::string path;
    std::string call;
    int errorNumber = 0;

    static AgentSocketError pathTooLongFor(std::string socketPath);
    static AgentSocketError systemCall(std::string callName, int number);
    static AgentSocketError of(Kind kind);

    std::string message() const;

    bool operator==(const AgentSocketError&) const = default;
};

} // namespace ploverkit
