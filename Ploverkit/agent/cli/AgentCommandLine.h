#pragma once

#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// The application's short version text: the version the build was configured with.
std::string appVersionString();

// The executable doubles as a command-line client of the running application: it turns the
// words after a command word into one agent request, sends it over the agent socket
// (starting the application for run, restart and open), prints the answer and ends with a
// status. Every function here keeps no state, so the MCP server may call the send and
// formatting functions from any thread.
namespace AgentCommandLine {

// Why the words did not parse; the message is what the user reads. A command line whose
// words are fine but need a current folder that cannot be read fails with that reason
// alone, as no usage would help (`isAboutUsage` false).
struct UsageError {
    std::string message;
    bool isAboutUsage = true;

    const std::string& description() const { return message; }
    bool operator==(const UsageError&) const = default;
};

// A parsed command line: the request to send and whether to print the answer as JSON.
struct Invocation {
    AgentRequest request;
    bool json = false;

    bool operator==(const Invocation&) const = default;
};

// Starts the application in the background and waits for its agent socket.
using Launcher = std::function<Expected<void, AgentSocketError>()>;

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
using CurrentFolder = Expected<std::string, std::string>;

// Turns the words after the program name into an invocation; relative folders are taken
// from `currentFolder`. When it could not be read, words that need it fail with its reason.
Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const std::string& currentFolder);
Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const CurrentFolder& currentFolder);

// `path` with a leading ~ expanded, made absolute against `baseFolder`, and with ".", ".."
// and doubled slashes removed.
std::string resolveFolderPath(const std::string& path, const std::string& baseFolder);

// Sends `request` to the socket that agentSocketPath() names. When nothing listens there
// and the command is run, restart or open, starts the application with launchApp() and
// sends once more.
Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request);
// The same with another way of starting the application (tests use it to stay clear of
// starting the real one).
Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request,
                                                                  const Launcher& launch);

// Starts this executable with no arguments, detached in its own session, and waits up to
// 20 s for the agent socket to accept a connection. Fails with the system's error when the
// program cannot be started, and with notRunning when the socket never answers; when the
// copy it started ends first, at once, with the reason in one line on standard error.
Expected<void, AgentSocketError> launchApp();

// One line: the run's script, project and state, and how a wait ended.
std::string describeRun(const AgentRun& run);
// A block of lines: the project, its problem and its scripts.
std::string describeProject(const AgentProject& project);
// The whole text of an answer, ok or not.
std::string describeResponse(const AgentResponse& response);

// What to tell the user when a send failed, chosen by the request's command.
std::string sendFailureMessage(const AgentExchangeError& error, AgentRequest::Command command);

// Writes `text` and a line break to standard error.
void printToStandardError(std::string_view text);

// 1 when the answer is not ok or its run's wait ended because the run failed; else 0.
int exitStatus(const AgentResponse& response);

} // namespace AgentCommandLine

} // namespace ploverkit
