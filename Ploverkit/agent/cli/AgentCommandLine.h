#pragma once

#include "Ploverkit/agent/wire/AgentFolderPath.h"
#include "Ploverkit/agent/wire/AgentUsageError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// The executable doubles as a command-line client of the running application: it turns the
// words after a command word into one agent request, sends it over the agent socket
// (starting the application for run, restart and open), prints the answer and ends with a
// status.
namespace AgentCommandLine {

// Why the words did not parse.
using UsageError = AgentUsageError;

// A parsed command line: the request to send and whether to print the answer as JSON.
struct Invocation {
    AgentRequest request;
    bool json = false;

    bool operator==(const Invocation&) const = default;
};

// The process arguments, program name first. No value means the windowed application
// should start; otherwise the command line ran and this is its exit status.
std::optional<int> runIfRequested(const std::vector<std::string>& arguments);
std::optional<int> runIfRequested(int argc, const char* const* argv);

// The first words that select the command line: every command's word, then "mcp", "help",
// "--help", "-h", "version" and "--version". Built once.
const std::set<std::string, std::less<>>& commandWords();

// Runs the words after the program name (the first is a command word): 0, 1 or 2.
int run(const std::vector<std::string>& words);

// This process's current folder, or why it cannot be read.
using CurrentFolder = AgentCurrentFolder;

// Turns the words after the program name into an invocation; relative folders are taken
// from `currentFolder`. When it could not be read, words that need it fail with its reason.
Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const std::string& currentFolder);
Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const CurrentFolder& currentFolder);

// Writes `text` and a line break to standard error.
void printToStandardError(std::string_view text);

// 1 when the answer is not ok or its run's wait ended because the run failed; else 0.
int exitStatus(const AgentResponse& response);

} // namespace AgentCommandLine

} // namespace ploverkit
