#pragma once

#include "Ploverkit/agent/mcp/ProgressTicker.h"
#include "Ploverkit/agent/mcp/ToolCallThreads.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/wire/AgentFolderPath.h"
#include "Ploverkit/agent/wire/AgentUsageError.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/ThreadSafety.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// The MCP server of the "mcp" mode: JSON-RPC 2.0, one message or batch per input line and
// one answer per output line. Tool calls become agent requests sent to the running
// application; each runs on a thread of its own, so a slow wait never holds up later
// messages.
class AgentMCPServer final {
public:
    using Json = nlohmann::json;
    using Send = std::function<Expected<AgentResponse, AgentExchangeError>(const AgentRequest&)>;
    using Write = std::function<void(std::string_view bytes)>;

    static constexpr int kParseError = -32700;
    static constexpr int kMethodNotFound = -32601;
    static constexpr int kInvalidParams = -32602;
    static constexpr int kInternalError = -32603;
    static constexpr int kInvalidRequest = -32600;

    // A longer input line is never read whole: it could not become a request the
    // application takes (at most 1 MiB), and holding it would only cost memory.
    static constexpr std::size_t kMaxLineBytes = 4 * 1'048'576;

    // How often a tool call that asked for progress hears that it is still under way: well
    // within the minute after which clients commonly give up on a request without news.
    static constexpr std::chrono::milliseconds kProgressInterval = std::chrono::seconds(10);

    // `write` receives whole lines (answers and notifications), one call per line, never two
    // at once. `currentDirectory` is the base of relative project paths and the default
    // project. When it could not be read, a call that needs it answers with the reason
    // instead.
    AgentMCPServer(Send send, Write write, AgentCurrentFolder currentDirectory,
                   std::chrono::milliseconds progressInterval = kProgressInterval);
    AgentMCPServer(Send send, Write write, std::string currentDirectory,
                   std::chrono::milliseconds progressInterval = kProgressInterval);
    // Waits for the tool calls still in flight.
    ~AgentMCPServer();

    AgentMCPServer(const AgentMCPServer&) = delete;
    AgentMCPServer& operator=(const AgentMCPServer&) = delete;

    // One input line without its line end.
    void handleLine(std::string_view line);
    // An input line longer than kMaxLineBytes, skipped unread: answered with an error.
    void refuseOversizedLine();
    // One parsed message; tools/call returns at once and answers from its own thread. A
    // tools/call with an id whose params carry "_meta" with a "progressToken" hears, every
    // progress interval until its answer, "notifications/progress" with the seconds elapsed.
    void dispatch(const Json& message);
    // Returns once every tool call dispatched so far has written its answer.
    void waitForCalls();

    Json initializeResult(const Json& params);
    void rememberClientInfo(const Json& clientInfo);
    std::optional<std::string> clientName() const;
    // The result of one tools/call, or the message of a protocol error (an unknown tool).
    Expected<Json, std::string> callTool(const Json& params) const;

    // Both write only when the message had an id; `id` is echoed exactly, null included.
    void sendResult(const std::optional<Json>& id, const Json& result);
    void sendError(const std::optional<Json>& id, int code, const std::string& message);

    // ---- Tools

    // The eight tool definitions in list order, built once.
    static const Json& toolList();
    static const std::set<std::string, std::less<>>& toolNames();

    // The request for one tool call, `client` left out. Arguments are read in a fixed order
    // per tool, so the first bad one is the one reported.
    Expected<AgentRequest, AgentUsageError> makeRequest(std::string_view tool,
                                                        const Json& arguments) const;

    // Argument readers: absent or null means not given.
    static Expected<std::optional<std::string>, AgentUsageError>
    stringArgument(const Json& arguments, const std::string& key);
    static Expected<std::optional<double>, AgentUsageError> numberArgument(const Json& arguments,
                                                                           const std::string& key);
    static Expected<std::optional<std::int64_t>, AgentUsageError>
    linesArgument(const Json& arguments);
    static Expected<std::optional<double>, AgentUsageError>
    waitSecondsArgument(const Json& arguments);
    static Expected<bool, AgentUsageError> boolArgument(const Json& arguments,
                                                        const std::string& key, bool defaultValue);
    static Expected<std::vector<std::string>, AgentUsageError> keysArgument(const Json& arguments);

    // Property schemas; the first four are built once and shared.
    static const Json& projectSchema();
    static const Json& scriptSchema();
    static const Json& linesSchema();
    static const Json& waitUntilSchema();
    static Json waitSecondsSchema(int defaultSeconds);

private:
    void writeAnswer(const Json& answer);
    // Progress notifications for a call that asked for them with a token; an empty ticket
    // for one that did not, or that has no id, so no answer to wait for.
    ProgressTicker::Ticket trackProgress(const std::optional<Json>& id, const Json& params);

    const Send send_;
    const Write write_;
    const AgentCurrentFolder currentDirectory_;
    // Guards the client's name and keeps answers whole: one line is written at a time.
    mutable Mutex lock_;
    // Declared before the calls: their work holds its tickets until it answers.
    ProgressTicker progress_;
    ToolCallThreads calls_;
    // Calls that only read (status, read_output) answer quickly; they never wait for a
    // place behind long waits.
    ToolCallThreads readingCalls_;
    std::optional<std::string> clientName_ PLOVERKIT_GUARDED_BY(lock_);
};

// The text an MCP client's settings need to start this server: pretty-printed JSON with
// sorted keys naming the running executable and the argument "mcp", and, when this copy
// listens on a socket other than the default one, an "env" entry that passes it on.
std::string mcpServerSettings();

// The socket this process uses when PLOVERKIT_AGENT_SOCKET chooses one other than the
// default, made absolute (the agent starts its server in a folder of its own); none for
// the default socket.
std::optional<std::string> chosenAgentSocketPath();

} // namespace ploverkit
