/*
 * This file maps protocol commands and wait results to the words that carry them, and maps words
 * back again. It also holds the key-name tables for typed input. The word arrays are indexed by
 * each enum's underlying value, so their order must follow the enum declarations exactly. Reverse
 * lookups scan the arrays with exact comparison. Every table is built once, as a constant or a
 * function-local static.
 */
#include "Ploverkit/agent/wire/AgentWireTypes.h"

namespace ploverkit {

namespace {

// Index i holds the word for the command whose underlying value is i.
constexpr std::array<std::string_view, 8> commandWords = {
    "status", "open", "run", "stop", "restart", "output", "wait", "input",
};

constexpr std::array<std::string_view, 4> waitResultWords = {
    "exited",
    "matched",
    "needsInput",
    "timedOut",
};

} // namespace

std::string_view agentCommandWord(AgentRequest::Command command) {
    // at() throws std::out_of_range for a value outside the array rather than reading past it.
    return commandWords.at(static_cast<std::size_t>(command));
}

std::optional<AgentRequest::Command> agentCommandFromWord(std::string_view word) {
    // The scan goes through allAgentCommands, so only a command listed there can be read back from
    // its word.
    for (const AgentRequest::Command command : allAgentCommands) {
        if (agentCommandWord(command) == word)
            return command;
    }
    return std::nullopt;
}

std::string_view waitResultWord(AgentRun::WaitResult result) {
    return waitResultWords.at(static_cast<std::size_t>(result));
}

std::optional<AgentRun::WaitResult> waitResultFromWord(std::string_view word) {
    for (std::size_t index = 0; index < waitResultWords.size(); ++index) {
        if (waitResultWords[index] == word)
            return static_cast<AgentRun::WaitResult>(index);
    }
    return std::nullopt;
}

const std::map<std::string, std::string, std::less<>>& namedKeyBytes() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"enter", "\r"},       {"return", "\r"},   {"tab", "\t"},      {"space", " "},
        {"backspace", "\x7f"}, {"escape", "\x1b"}, {"up", "\x1b[A"},   {"down", "\x1b[B"},
        {"right", "\x1b[C"},   {"left", "\x1b[D"}, {"ctrl-c", "\x03"}, {"ctrl-d", "\x04"},
    };
    return table;
}

const std::vector<std::string>& knownKeyNames() {
    // These are the map's names in the order offered, without the alias "return": 11 names against
    // 12 entries.
    static const std::vector<std::string> names = {
        "enter", "tab",  "space", "backspace", "escape", "up",
        "down",  "left", "right", "ctrl-c",    "ctrl-d",
    };
    return names;
}

} // namespace ploverkit
