#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// A wall-clock moment as the agent protocol carries it: whole seconds in UTC.
using AgentDate = std::chrono::sys_seconds;

// One request from an agent-facing client to the running application.
struct AgentRequest {
    enum class Command { status, open, run, stop, restart, output, wait, input };

    Command command = Command::status;
    std::optional<std::string> project;
    std::optional<std::string> script;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> keys;
    std::optional<std::int64_t> lines;
    std::optional<double> waitSeconds;
    std::optional<std::string> until;
    std::optional<std::string> client;

    bool operator==(const AgentRequest&) const = default;
};

// One script of a project as an agent sees it.
struct AgentScript {
    std::string name;
    std::string command;
    std::string status;
    std::optional<std::int32_t> exitCode;
    bool needsInput = false;
    bool hidden = false;
    std::optional<AgentDate> startedAt;
    std::optional<AgentDate> endedAt;

    bool operator==(const AgentScript&) const = default;
};

// One project, open or not, with its scripts.
struct AgentProject {
    std::string name;
    std::string path;
    std::optional<std::string> packageManager;
    bool isOpen = false;
    bool isFront = false;
    std::optional<std::string> problem;
    std::vector<AgentScript> scripts;

    bool operator==(const AgentProject&) const = default;
};

// One run of a script: its state, how a wait ended and its latest output.
struct AgentRun {
    enum class WaitResult { exited, matched, needsInput, timedOut };

    std::string project;
    std::string projectPath;
    std::string script;
    std::string status;
    std::optional<std::int32_t> exitCode;
    bool needsInput = false;
    std::optional<AgentDate> startedAt;
    std::optional<AgentDate> endedAt;
    std::optional<WaitResult> waitResult;
    std::optional<double> waitedSeconds;
    std::optional<std::string> output;

    bool operator==(const AgentRun&) const = default;
};

// The application's answer to one request.
struct AgentResponse {
    bool ok = false;
    std::optional<std::string> error;
    std::optional<std::vector<AgentProject>> projects;
    std::optional<AgentRun> run;
    std::optional<std::string> note;

    bool operator==(const AgentResponse&) const = default;
};

// Every command in its declared order; the command line builds its words from this.
inline constexpr std::array<AgentRequest::Command, 8> allAgentCommands = {
    AgentRequest::Command::status, AgentRequest::Command::open,    AgentRequest::Command::run,
    AgentRequest::Command::stop,   AgentRequest::Command::restart, AgentRequest::Command::output,
    AgentRequest::Command::wait,   AgentRequest::Command::input,
};

std::string_view agentCommandWord(AgentRequest::Command command);
// Exact, case-sensitive match; any other word gives no value.
std::optional<AgentRequest::Command> agentCommandFromWord(std::string_view word);

std::string_view waitResultWord(AgentRun::WaitResult result);
std::optional<AgentRun::WaitResult> waitResultFromWord(std::string_view word);

// The bytes that a key name in typed input stands for. Lookup is exact; callers lower-case
// an agent's key name first.
const std::map<std::string, std::string, std::less<>>& namedKeyBytes();

// The key names that messages and the MCP schema offer, in the order they are offered.
const std::vector<std::string>& knownKeyNames();

} // namespace ploverkit
