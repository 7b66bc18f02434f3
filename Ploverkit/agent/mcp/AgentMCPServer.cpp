/*
 * Serves MCP for the agent. handleLine parses each input line and dispatch routes it by method.
 * tools/call work runs on one of two ToolCallThreads pools, where callTool turns the arguments
 * into an AgentRequest, sends it with send_ and describes the response as tool text. Every answer
 * and progress notification goes through writeAnswer, which writes under lock_ so lines from
 * concurrent calls never interleave. The client's name, learned in initialize, is kept under the
 * same lock and attached to each request.
 */
#include "Ploverkit/agent/mcp/AgentMCPServer.h"

#include "Ploverkit/agent/mcp/UnicodeBlanks.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/agent/wire/AgentResponseText.h"
#include "Ploverkit/agent/wire/ProductInfo.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <ratio>
#include <utility>

namespace ploverkit {

namespace {

using Json = nlohmann::json;

// initialize echoes the client's protocolVersion only when it appears here; any other or missing
// version gets kFallbackProtocolVersion.
constexpr std::array<std::string_view, 4> kSupportedProtocolVersions = {"2024-11-05", "2025-03-26",
                                                                        "2025-06-18", "2025-11-25"};
constexpr std::string_view kFallbackProtocolVersion = "2025-11-25";

// Deeper messages are refused as unreadable: echoing or copying them would recurse that deep.
constexpr int kMaxNestingDepth = 512;

constexpr const char* kInstructions =
    "Ploverkit is a desktop app the user keeps open to run this project's package.json scripts. "
    "Start dev servers, watchers, builds and tests with run_script rather than in your own "
    "shell, so the user can see their output and stop them. Check status before starting a "
    "server in case it's already running, read_output to see what a script printed, and "
    "send_input to answer a script waiting for input. If the user has turned off agent control "
    "in Ploverkit, run the command yourself or tell them which script to run.";

// Parses one line as a JSON object or array; anything else, invalid UTF-8 included, gives
// nothing.
std::optional<Json> parseMessage(std::string_view line) {
    bool tooDeep = false;
    // The callback keeps every value and only records that some depth passed kMaxNestingDepth, so
    // a message that is too deep is rejected after parsing.
    const Json::parser_callback_t watchDepth = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxNestingDepth)
            tooDeep = true;
        return true;
    };
    // With exceptions off, malformed input yields a discarded value instead of throwing.
    Json parsed = Json::parse(line, watchDepth, /*allow_exceptions=*/false);
    // Scalars such as 42 are refused too: only objects and arrays can be requests or batches.
    if (tooDeep || parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()))
        return std::nullopt;
    return parsed;
}

constexpr const char* kTooManyCallsWaiting =
    "Too many calls are waiting for Ploverkit; try again once some have answered.";
// Only status and read_output go to readingCalls_; any other name, or none, goes to calls_.
bool isReadingTool(const Json& params) {
    const auto name = params.find("name");
    return name != params.end() && name->is_string() &&
           (*name == "status" || *name == "read_output");
}

// A progress token is a text or a number; anything else asks for nothing.
std::optional<Json> progressTokenOf(const Json& params) {
    const auto meta = params.find("_meta");
    if (meta == params.end() || !meta->is_object())
        return std::nullopt;
    const auto token = meta->find("progressToken");
    if (token == meta->end() || !(token->is_string() || token->is_number()))
        return std::nullopt;
    return *token;
}

// Tenths of a second as seconds, without a trailing ".0": "10", "0.5".
std::string secondsText(long tenths) {
    // 105 tenths gives "10" then ".5", so "10.5"; 100 tenths gives just "10".
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return text;
}

// Failures marked with isError reach the agent as the tool's answer, not as a JSON-RPC error.
Json toolResultText(const std::string& text, bool isError) {
    return Json{
        {"content", Json::array({{{"type", "text"}, {"text", text}}})},
        {"isError", isError},
    };
}

} // namespace

AgentMCPServer::AgentMCPServer(Send send, Write write, AgentCurrentFolder currentDirectory,
                               std::chrono::milliseconds progressInterval)
    : send_(std::move(send))
    , write_(std::move(write))
    , currentDirectory_(std::move(currentDirectory))
    , progress_(progressInterval) {}

AgentMCPServer::AgentMCPServer(Send send, Write write, std::string currentDirectory,
                               std::chrono::milliseconds progressInterval)
    : AgentMCPServer(std::move(send), std::move(write),
                     AgentCurrentFolder(std::move(currentDirectory)), progressInterval) {}

// Waits before any member is destroyed, so no call thread still uses send_, write_ or progress_
// afterwards.
AgentMCPServer::~AgentMCPServer() {
    waitForCalls();
}

void AgentMCPServer::handleLine(std::string_view line) {
    if (trimBlanks(line).empty())
        return;
    const std::optional<Json> message = parseMessage(line);
    if (!message) {
        // No id could be read, so the error goes out with a null id.
        sendError(Json(nullptr), kParseError, "Parse error");
        return;
    }
    if (message->is_array()) {
        // Each element of a batch gets its own answer line; no array of answers is written.
        for (const Json& element : *message)
            dispatch(element);
        return;
    }
    dispatch(*message);
}

void AgentMCPServer::dispatch(const Json& message) {
    // Non-objects, such as a number inside a batch, and messages without a string method get no
    // answer at all.
    if (!message.is_object())
        return;
    const auto methodMember = message.find("method");
    if (methodMember == message.end() || !methodMember->is_string())
        return;
    const std::string& method = methodMember->get_ref<const std::string&>();

    std::optional<Json> id;
    // Any id is kept as given, null included, and echoed back unchanged.
    if (const auto idMember = message.find("id"); idMember != message.end())
        id = *idMember;
    Json params = Json::object();
    if (const auto paramsMember = message.find("params");
        paramsMember != message.end() && paramsMember->is_object())
        params = *paramsMember;

    if (method == "initialize") {
        sendResult(id, initializeResult(params));
    } else if (method == "ping") {
        sendResult(id, Json::object());
    } else if (method == "tools/list") {
        sendResult(id, Json{{"tools", toolList()}});
    } else if (method == "tools/call") {
        const bool onlyReads = isReadingTool(params);
        // Progress counts from now: a call waiting for a thread is under way for the client.
        auto progress = std::make_shared<ProgressTicker::Ticket>(trackProgress(id, params));
        // A call without an id still runs; only its answer is not written.
        const bool taken = (onlyReads ? readingCalls_ : calls_).start([this, id, params, progress] {
            // Stays empty when callTool throws, which becomes an Internal error answer.
            std::optional<Expected<Json, std::string>> result;
            try {
                result.emplace(callTool(params));
            } catch (const std::exception&) {
                // The call still gets an answer, so the client never waits for it in vain.
            }
            // Nothing about a call may follow its answer: the client has forgotten its token.
            progress->stop();
            if (!result)
                sendError(id, kInternalError, "Internal error");
            else if (*result)
                sendResult(id, **result);
            else
                sendError(id, kInvalidParams, result->error());
        });
        if (!taken) {
            progress->stop();
            // A call that isn't taken still answers, as a tool error result, so the agent reads it
            // as text and can retry.
            sendResult(id, toolResultText(kTooManyCallsWaiting, true));
        }
    } else if (id) {
        sendError(id, kMethodNotFound, "Method not found: " + method);
    }
}

// The line was never kept, so its id is unknown.
void AgentMCPServer::refuseOversizedLine() {
    sendError(Json(nullptr), kInvalidRequest,
              AgentSocketError::of(AgentSocketError::Kind::tooLarge).message());
}

void AgentMCPServer::waitForCalls() {
    // The two pools run independently, so both are waited for.
    calls_.waitForAll();
    readingCalls_.waitForAll();
}

Json AgentMCPServer::initializeResult(const Json& params) {
    std::string version(kFallbackProtocolVersion);
    if (const auto asked = params.find("protocolVersion");
        asked != params.end() && asked->is_string()) {
        const std::string& text = asked->get_ref<const std::string&>();
        for (std::string_view supported : kSupportedProtocolVersions)
            if (text == supported)
                version = text;
    }
    // A clientInfo with neither a string title nor a string name clears the stored name; with no
    // clientInfo at all, the old name stays.
    if (const auto clientInfo = params.find("clientInfo");
        clientInfo != params.end() && clientInfo->is_object())
        rememberClientInfo(*clientInfo);

    return Json{
        {"protocolVersion", version},
        {"capabilities", {{"tools", {{"listChanged", false}}}}},
        {"serverInfo",
         {{"name", "ploverkit"}, {"title", "Ploverkit"}, {"version", appVersionString()}}},
        {"instructions", kInstructions},
    };
}

void AgentMCPServer::rememberClientInfo(const Json& clientInfo) {
    std::optional<std::string> name;
    // The title wins over the name: {"name":"x","title":"X"} stores "X".
    if (const auto title = clientInfo.find("title");
        title != clientInfo.end() && title->is_string())
        name = title->get<std::string>();
    else if (const auto plain = clientInfo.find("name");
             plain != clientInfo.end() && plain->is_string())
        name = plain->get<std::string>();
    MutexLock guard(lock_);
    clientName_ = std::move(name);
}

std::optional<std::string> AgentMCPServer::clientName() const {
    MutexLock guard(lock_);
    return clientName_;
}

Expected<Json, std::string> AgentMCPServer::callTool(const Json& params) const {
    std::string name;
    if (const auto member = params.find("name"); member != params.end() && member->is_string())
        name = member->get<std::string>();
    // An unknown or missing name fails as a protocol error before any argument is read.
    if (!toolNames().contains(name))
        return unexpected("Unknown tool: " + name);

    Json arguments = Json::object();
    if (const auto member = params.find("arguments"); member != params.end() && member->is_object())
        arguments = *member;

    AgentResponse answer;
    Expected<AgentRequest, AgentUsageError> request = makeRequest(name, arguments);
    // A bad argument is not a protocol error: its message goes into the response and returns as
    // tool text, just like a failure to reach the application.
    if (!request) {
        answer.error = request.error().message;
    } else {
        // The name is read at call time, so an initialize that arrives later changes the name on
        // requests sent after it.
        request->client = clientName();
        Expected<AgentResponse, AgentExchangeError> sent = send_(*request);
        if (sent)
            answer = std::move(sent).value();
        else
            answer.error = sendFailureMessage(sent.error(), request->command);
    }
    return toolResultText(describeResponse(answer), !answer.ok);
}

void AgentMCPServer::sendResult(const std::optional<Json>& id, const Json& result) {
    // Without an id the message was a notification, so nothing is written.
    if (!id)
        return;
    writeAnswer(Json{{"jsonrpc", "2.0"}, {"id", *id}, {"result", result}});
}

void AgentMCPServer::sendError(const std::optional<Json>& id, int code,
                               const std::string& message) {
    if (!id)
        return;
    writeAnswer(
        Json{{"jsonrpc", "2.0"}, {"id", *id}, {"error", {{"code", code}, {"message", message}}}});
}

ProgressTicker::Ticket AgentMCPServer::trackProgress(const std::optional<Json>& id,
                                                     const Json& params) {
    std::optional<Json> token = progressTokenOf(params);
    // Both an id and a token are needed; otherwise the empty ticket sends nothing.
    if (!id || !token)
        return {};
    // Beats of one call come one after another, on the ticker's thread.
    return progress_.track([this, token = std::move(*token),
                            lastTenths = 0L](ProgressTicker::Clock::duration elapsed) mutable {
        // In tenths of a second, and growing with each notification, as clients expect.
        const long tenths =
            std::chrono::round<std::chrono::duration<long, std::deci>>(elapsed).count();
        // Each beat reports at least one tenth more than the last. Beats at 99.96 s and 100.04 s
        // both round to 1000 tenths, so the second one reports 1001.
        lastTenths = std::max(tenths, lastTenths + 1);
        writeAnswer(
            Json{{"jsonrpc", "2.0"},
                 {"method", "notifications/progress"},
                 {"params",
                  {{"progressToken", token},
                   {"progress", static_cast<double>(lastTenths) / 10},
                   {"message", "Still waiting after " + secondsText(lastTenths) + " s."}}}});
    });
}

void AgentMCPServer::writeAnswer(const Json& answer) {
    std::string line;
    try {
        // Invalid UTF-8 is replaced rather than thrown on, so odd script output still answers; if
        // dump throws anyway, the message is dropped.
        line = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception&) {
        return;
    }
    line += '\n';
    // Only the write itself is locked, so serializing runs in parallel while each line stays
    // whole.
    MutexLock guard(lock_);
    write_(line);
}

} // namespace ploverkit
