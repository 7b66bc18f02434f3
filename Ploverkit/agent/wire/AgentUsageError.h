#pragma once

#include <string>

namespace ploverkit {

// Why the words of a command line or the arguments of an MCP tool call did not make a
// request; the message is what the user reads. When the words are fine but need a current
// folder that cannot be read, the reason stands alone, as no usage would help
// (`isAboutUsage` false).
struct AgentUsageError {
    std::string message;
    bool isAboutUsage = true;

    const std::string& description() const { return message; }
    bool operator==(const AgentUsageError&) const = default;
};

} // namespace ploverkit
