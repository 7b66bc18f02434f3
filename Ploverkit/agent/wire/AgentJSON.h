#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <string>
#include <string_view>

namespace ploverkit {

// Why a record could not be written or read: one line that says what was wrong.
struct AgentJSONError {
    std::string description;

    bool operator==(const AgentJSONError&) const = default;
};

// Writes agent records as compact JSON: keys sorted, optional fields without a value left
// out, slashes bare, dates as whole UTC seconds. No line feed is added.
class AgentEncoder {
public:
    Expected<std::string, AgentJSONError> encode(const AgentRequest& request) const;
    Expected<std::string, AgentJSONError> encode(const AgentResponse& response) const;
    Expected<std::string, AgentJSONError> encode(const AgentProject& project) const;
    Expected<std::string, AgentJSONError> encode(const AgentScript& script) const;
    Expected<std::string, AgentJSONError> encode(const AgentRun& run) const;
};

// Reads one agent record from the text of one JSON object. Unknown keys are ignored and
// null counts as absent for optional fields.
class AgentDecoder {
public:
    // Record is one of AgentRequest, AgentResponse, AgentProject, AgentScript, AgentRun.
    template <typename Record>
    Expected<Record, AgentJSONError> decode(std::string_view text) const;
};

// The one encoder and decoder of the agent protocol; safe to use from any thread.
const AgentEncoder& sharedAgentEncoder();
const AgentDecoder& sharedAgentDecoder();

} // namespace ploverkit
