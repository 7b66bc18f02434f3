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
        foreignServer,      // the socket is served by a process of another user
        endedAtStart,       // the copy started for a command quit before it accepted agents
        cannotAcceptAgents, // payload: detail, the reason a copy just started gave
        unusableFolder,     // payload: path (the socket's folder, or what stands in for
                            // it), errorNumber
    };

    Kind kind = Kind::system;
    std::string path;
    std::string call;
    int errorNumber = 0;
    std::string detail;

    static AgentSocketError pathTooLongFor(std::string socketPath);
    static AgentSocketError systemCall(std::string callName, int number);
    static AgentSocketError of(Kind kind);
    static AgentSocketError cannotAcceptAgentsBecause(std::string reason);
    // The failure of `callName` on the folder of `socketPath`: a folder that is no folder
    // (ENOTDIR: the file in its place is named) or that the user can't write to (EACCES,
    // EPERM, EROFS) is named with what to do; any other error is a plain system error.
    static AgentSocketError inSocketFolder(const std::string& socketPath, std::string callName,
                                           int number);

    std::string message() const;

    bool operator==(const AgentSocketError&) const = default;
};

} // namespace ploverkit
