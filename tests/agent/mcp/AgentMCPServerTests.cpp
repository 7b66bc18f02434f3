/*
 * Tests for AgentMCPServer, which reads JSON-RPC messages one line at a time through handleLine
 * and writes each answer as one compact JSON line through its writer. Initialize and ping are
 * answered directly. Each tools/call becomes a request to the application sender and is answered
 * from its own thread, so tests call waitForCalls before reading answers. FakeApplication supplies
 * the reply and records each request it receives, and WrittenLines collects what was written.
 * ScopedDisplay sets the display variables that change the wording when the application isn't
 * running.
 */
#include "MCPTestSupport.h"
#include "Ploverkit/agent/wire/AgentResponseText.h"
#include "Ploverkit/agent/wire/ProductInfo.h"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using namespace ploverkit;
using namespace ploverkit::test;
using nlohmann::json;

namespace {

class MCPServerTest : public ::testing::Test {
protected:
    // The reply decides what each sent request gets back; the not-running subclass passes a
    // failing one instead.
    explicit MCPServerTest(FakeApplication::Reply reply = FakeApplication::okReply())
        : app(std::move(reply)) {}

    // Builds the server on first use from the fixture's app sender and output writer, so a test
    // that never calls server() never creates one.
    AgentMCPServer& server() {
        if (!server_)
            server_ = std::make_unique<AgentMCPServer>(app.sender(), output.writer(), "/");
        return *server_;
    }

    // Feeds the lines, waits for the tool calls, and gives every answer written.
    std::vector<json> answersTo(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines)
            server().handleLine(line);
        // Tool calls answer from other threads, so without this wait their answers could be
        // missing when output is read.
        server().waitForCalls();
        return output.answers();
    }

    FakeApplication app;
    WrittenLines output;

private:
    std::unique_ptr<AgentMCPServer> server_;
};

// The single answer expected for every unreadable line: code -32700 with a null id, since no id
// could be read.
const json kParseError =
    json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");

// Builds an initialize request around the given params; the id defaults to 1.
json initializeLine(const json& params, const json& id = 1) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "initialize"}, {"params", params}};
}

} // namespace

TEST_F(MCPServerTest, InitializeAgreesOnASupportedVersionElseTheNewest) {
    // A version outside the supported list, a number instead of a string, or no protocolVersion at
    // all each get the newest, 2025-11-25.
    const std::vector<std::pair<json, std::string>> cases = {
        {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
        {"2025-11-25", "2025-11-25"}, {"2023-01-01", "2025-11-25"}, {20250618, "2025-11-25"},
        {nullptr, "2025-11-25"},
    };
    for (const auto& [asked, agreed] : cases) {
        // A null in the table stands for leaving protocolVersion out of the params entirely.
        const json params = asked.is_null() ? json::object() : json{{"protocolVersion", asked}};
        // initializeResult is called directly, so no line is parsed and nothing is written.
        const json result = server().initializeResult(params);
        EXPECT_EQ(result.at("protocolVersion"), agreed) << asked;
    }
}

TEST_F(MCPServerTest, InitializeAnswerCarriesCapabilitiesServerInfoAndInstructions) {
    const auto answers = answersTo({initializeLine({{"protocolVersion", "2025-06-18"}}).dump()});
    ASSERT_EQ(answers.size(), 1u);
    const json& answer = answers[0];
    EXPECT_EQ(answer.at("jsonrpc"), "2.0");
    EXPECT_EQ(answer.at("id"), 1);
    const json& result = answer.at("result");
    // Exactly four keys: protocolVersion plus the three checked below.
    EXPECT_EQ(result.size(), 4u);
    EXPECT_EQ(result.at("capabilities"), json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(
        result.at("serverInfo"),
        (json{{"name", "ploverkit"}, {"title", "Ploverkit"}, {"version", appVersionString()}}));
    EXPECT_EQ(result.at("instructions"),
              "Ploverkit is a desktop app the user keeps open to run this project's package.json "
              "scripts. Start dev servers, watchers, builds and tests with run_script rather than "
              "in your own shell, so the user can see their output and stop them. Check status "
              "before starting a server in case it's already running, read_output to see what a "
              "script printed, and send_input to answer a script waiting for input. If the user "
              "has turned off agent control in Ploverkit, run the command yourself or tell them "
              "which script to run.");
}

TEST_F(MCPServerTest, ClientNamePrefersTitleAndTravelsWithEveryToolCall) {
    const json status = {
        {"jsonrpc", "2.0"}, {"id", 9}, {"method", "tools/call"}, {"params", {{"name", "status"}}}};
    // Each call reads the name when it runs, so each one finishes before the next change.
    server().handleLine(
        initializeLine({{"clientInfo", {{"name", "cc"}, {"title", "Claude"}}}}).dump());
    // Title wins over name when both are present.
    EXPECT_EQ(server().clientName(), "Claude");
    server().handleLine(status.dump());
    server().waitForCalls();
    // An initialize without an id still records the name.
    json notification = initializeLine({{"clientInfo", {{"name", "codex"}}}});
    // Without an id this is a notification, which gets no answer but still updates the name.
    notification.erase("id");
    server().handleLine(notification.dump());
    EXPECT_EQ(server().clientName(), "codex");
    server().handleLine(status.dump());
    server().waitForCalls();
    server().handleLine(initializeLine({{"clientInfo", {{"title", ""}, {"name", "x"}}}}).dump());
    // An empty title still counts as a title, so it beats the name "x" and the client name becomes
    // empty instead of falling back.
    EXPECT_EQ(server().clientName(), "");
    // A clientInfo without either clears the name; one that is no object leaves it.
    server().handleLine(initializeLine({{"clientInfo", {{"version", "1"}}}}).dump());
    EXPECT_EQ(server().clientName(), std::nullopt);
    server().handleLine(initializeLine({{"clientInfo", {{"title", "T"}}}}).dump());
    server().handleLine(initializeLine({{"clientInfo", "nobody"}}).dump());
    // "T" survives because a clientInfo that isn't an object is ignored.
    EXPECT_EQ(server().clientName(), "T");
    // A name that isn't a string counts as no name, so this clears it and the third status call
    // carries no client.
    server().handleLine(initializeLine({{"clientInfo", {{"name", 5}}}}).dump());
    server().handleLine(status.dump());
    server().waitForCalls();

    const auto requests = app.requests();
    // Three status calls were sent; each request carries the client name that was current when it
    // ran.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].client, "Claude");
    EXPECT_EQ(requests[1].client, "codex");
    EXPECT_EQ(requests[2].client, std::nullopt);
}

TEST_F(MCPServerTest, PingEchoesEveryKindOfIdAndNotificationsGetNothing) {
    // Ids of every JSON type, null and objects included, are echoed, and params are ignored.
    // Messages without an id get nothing, whatever their method. A message missing the jsonrpc
    // field is still answered.
    const auto answers = answersTo({
        R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})",
        R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":{"deep":[1,2]},"method":"ping","params":[1]})",
        R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"method":"ping","id":8})",
    });
    const std::vector<json> expected = {
        json::parse(R"({"jsonrpc":"2.0","id":"a-1","result":{}})"),
        json::parse(R"({"jsonrpc":"2.0","id":7,"result":{}})"),
        json::parse(R"({"jsonrpc":"2.0","id":null,"result":{}})"),
        json::parse(R"({"jsonrpc":"2.0","id":{"deep":[1,2]},"result":{}})"),
        json::parse(R"({"jsonrpc":"2.0","id":8,"result":{}})"),
    };
    // The written text has sorted keys, so id comes before jsonrpc, and each answer ends in a
    // newline.
    EXPECT_EQ(answers, expected);
    // Compact, one line each.
    EXPECT_EQ(output.writes().at(1), "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(MCPServerTest, BlankLinesAreIgnoredAndUnreadableLinesGetTheParseError) {
    // 600 levels of nested arrays, deeper than the server accepts.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // The first three lines hold only whitespace, including the no-break and ideographic spaces,
    // and are skipped. Each of the other ten is refused: a bare number, string or null, malformed
    // text, or invalid UTF-8. So are nesting that is too deep, non-ASCII whitespace before the
    // JSON, a number out of double range anywhere in the message, and 200,000 unclosed brackets.
    const auto answers = answersTo({
        "",
        "   \t ",
        "\u00A0\u3000",
        "42",
        "{bad",
        "\"text\"",
        "null",
        "{\"method\":\"ping\",\"id\":\"\xff\"}",
        deep,
        "\u00A0{\"method\":\"ping\",\"id\":1}",
        R"({"method":"ping","id":1e400})",
        R"({"method":"tools/call","id":1,"params":{"name":"status","arguments":{"x":-1e400}}})",
        std::string(200'000, '['),
    });
    // Ten refused lines give ten identical parse errors.
    EXPECT_EQ(answers, std::vector<json>(10, kParseError));
    // The server still answers afterwards.
    server().handleLine(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    // No waitForCalls is needed here because ping is answered directly.
    EXPECT_EQ(output.answers().back(), json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
}

TEST_F(MCPServerTest, MessagesWithoutATextMethodAreIgnored) {
    // A missing, numeric or null method gets no answer even with an id; a batch whose elements are
    // not objects writes nothing.
    const auto answers = answersTo({
        R"({"jsonrpc":"2.0","id":1})",
        R"({"jsonrpc":"2.0","id":2,"method":5})",
        R"({"jsonrpc":"2.0","id":3,"method":null})",
        R"([1, "x", null])",
    });
    EXPECT_TRUE(answers.empty());
}

TEST_F(MCPServerTest, BatchesAnswerEachElementOnItsOwnLine) {
    // Each element is answered as if it had come on its own line.
    EXPECT_EQ(answersTo({R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
                         R"({"jsonrpc":"2.0","id":2,"method":"ping"}])"}),
              (std::vector<json>{json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"),
                                 json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})")}));
}

TEST_F(MCPServerTest, EmptyBatchesAndBatchesOfNotificationsWriteNothing) {
    // An empty batch, or one holding only notifications, gets no answer at all, not even an empty
    // array.
    EXPECT_TRUE(answersTo({"[]", R"([{"jsonrpc":"2.0","method":"ping"},)"
                                 R"({"jsonrpc":"2.0","method":"notifications/initialized"}])"})
                    .empty());
}

TEST_F(MCPServerTest, UnknownMethodsAndToolsAreProtocolErrors) {
    // resources/list without an id gets nothing. A tools/call with an unknown, non-string or
    // missing name is answered with -32602.
    const auto answers = answersTo({
        R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
        R"({"jsonrpc":"2.0","method":"resources/list"})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"run"}})",
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":7}})",
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})",
    });
    // Four answers, because the id-less resources/list is silent.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0],
              json::parse(R"({"jsonrpc":"2.0","id":1,"error":)"
                          R"({"code":-32601,"message":"Method not found: resources/list"}})"));
    // Tool calls answer from their own threads, in any order.
    std::map<int, json> errors;
    // The method-not-found answer is expected at index 0; the three tool errors are keyed by id
    // because their order varies.
    for (std::size_t i = 1; i < answers.size(); ++i)
        errors[answers[i].at("id").get<int>()] = answers[i].at("error");
    EXPECT_EQ(errors[2], json::parse(R"({"code":-32602,"message":"Unknown tool: run"})"));
    // A name that is not a string, or is absent, is reported as an empty name.
    EXPECT_EQ(errors[3], json::parse(R"({"code":-32602,"message":"Unknown tool: "})"));
    EXPECT_EQ(errors[4], json::parse(R"({"code":-32602,"message":"Unknown tool: "})"));
    // None of these unknown tools reached the application.
    EXPECT_TRUE(app.requests().empty());
}

TEST_F(MCPServerTest, ToolResultsAreTheAnswerAsText) {
    const auto answers = answersTo(
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stop_script","arguments":{"script":"dev"}}})"});
    ASSERT_EQ(answers.size(), 1u);
    // The answer the default okReply is expected to describe: ok, with the note "done".
    AgentResponse ok;
    ok.ok = true;
    ok.note = "done";
    // The tool result wraps describeResponse's text in one text item, with isError false for an ok
    // response.
    EXPECT_EQ(answers[0].at("result"),
              (json{{"content", json::array({{{"type", "text"}, {"text", describeResponse(ok)}}})},
                    {"isError", false}}));
}

TEST_F(MCPServerTest, BadArgumentsAreToolErrorsAndSendNothing) {
    const auto answers = answersTo(
        {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_script","arguments":{"lines":0}}})"});
    ASSERT_EQ(answers.size(), 1u);
    // A missing script name is a tool-level error, a normal result with isError true, not a
    // JSON-RPC error.
    EXPECT_EQ(
        answers[0].at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Give the script’s name from package.json."}],"isError":true})"));
    // The arguments are refused before anything is sent.
    EXPECT_TRUE(app.requests().empty());
}

TEST_F(MCPServerTest, ToolCallWithoutAnIdStillRuns) {
    // Nothing is written, yet the request still reaches the application once.
    EXPECT_TRUE(answersTo({R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"status"}})"})
                    .empty());
    EXPECT_EQ(app.requests().size(), 1u);
}

class MCPServerNotRunningTest : public MCPServerTest {
protected:
    // Every send in this fixture fails as if the application weren't running.
    MCPServerNotRunningTest()
        : MCPServerTest(FakeApplication::notRunning()) {}
};

// Names a display for this process, or none with null, while it lives; set before the calls
// that read it, and put back after them.
class ScopedDisplay {
public:
    // Saves and clears all three variables before setting DISPLAY, so only the display given here,
    // if any, is set while the object lives.
    explicit ScopedDisplay(const char* display) {
        for (const char* name : kNames) {
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            ::unsetenv(name);
        }
        if (display)
            ::setenv("DISPLAY", display, 1);
    }
    // Clears all three, then restores only those that had values, so a variable that was unset
    // before stays unset.
    ~ScopedDisplay() {
        for (const char* name : kNames)
            ::unsetenv(name);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Not copyable, so the environment is restored exactly once.
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    // The variables saved, cleared and restored.
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::map<std::string, std::string> saved_;
};

TEST_F(MCPServerNotRunningTest, FailedSendsSayTheApplicationIsNotRunning) {
    // With a display set, the failure text says that running a script starts the application.
    const ScopedDisplay display(":0");
    const auto answers = answersTo({
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status"}})",
    });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(
        answers[0].at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit isn’t running, so nothing is running in it. Running a script starts it."}],"isError":true})"));
    // read_output's wording differs from status: it drops "so nothing is running in it".
    answersTo(
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_output","arguments":{"script":"dev"}}})"});
    // answersTo returns every answer so far, so the read_output answer is the second one in
    // output.
    EXPECT_EQ(output.answers().at(1).at("result").at("content").at(0).at("text"),
              "Ploverkit isn’t running. Running a script starts it.");
}

// Where the server can't see a display, no run could start the application.
TEST_F(MCPServerNotRunningTest, WithoutADisplayFailedSendsSayToOpenTheApplication) {
    // Null leaves every display variable unset.
    const ScopedDisplay display(nullptr);
    const auto answers = answersTo({
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status"}})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_output","arguments":{"script":"dev"}}})",
    });
    ASSERT_EQ(answers.size(), 2u);
    // Collected into a set because the two calls answer from their own threads in either order.
    std::set<std::string> texts;
    for (const json& answer : answers)
        texts.insert(answer.at("result").at("content").at(0).at("text").get<std::string>());
    EXPECT_EQ(texts,
              (std::set<std::string>{
                  "Ploverkit isn’t running, so nothing is running in it. Open Ploverkit on the "
                  "desktop first: it can’t be started from here, where there’s no display.",
                  "Ploverkit isn’t running. Open Ploverkit on the desktop first: it can’t be "
                  "started from here, where there’s no display."}));
}

TEST(MCPServerCalls, SlowCallDoesNotHoldUpLaterMessages) {
    // The status call blocks in okOnceReleased until release is set, which happens only after the
    // ping answer is seen.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FakeApplication app(FakeApplication::okOnceReleased(released));
    WrittenLines output;
    AgentMCPServer server(app.sender(), output.writer(), "/");
    server.handleLine(
        R"({"jsonrpc":"2.0","id":"slow","method":"tools/call","params":{"name":"status"}})");
    server.handleLine(R"({"jsonrpc":"2.0","id":"ping","method":"ping"})");
    // The first answer written must be the ping's, which shows the pending tool call didn't hold
    // up the next line.
    ASSERT_TRUE(output.waitFor(1));
    EXPECT_EQ(output.answers().at(0).at("id"), "ping");
    release.set_value();
    server.waitForCalls();
    ASSERT_EQ(output.answers().size(), 2u);
    EXPECT_EQ(output.answers().at(1).at("id"), "slow");
}

TEST(MCPServerCalls, WaitingForCallsLastsUntilEveryAnswerIsWritten) {
    // Each call sleeps a second, so a waitForCalls that returned early would leave fewer than
    // three answers.
    FakeApplication app([](const AgentRequest&) -> Expected<AgentResponse, AgentExchangeError> {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        AgentResponse response;
        response.ok = true;
        return response;
    });
    WrittenLines output;
    AgentMCPServer server(app.sender(), output.writer(), "/");
    for (int id = 0; id < 3; ++id)
        server.handleLine(json{{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "tools/call"},
                               {"params", {{"name", "status"}}}}
                              .dump());
    server.waitForCalls();
    EXPECT_EQ(output.answers().size(), 3u);
}

TEST(MCPServerCalls, ACallThatThrowsIsAnsweredAndTheServerGoesOn) {
    // Only status throws; the stop_script call that follows returns ok.
    FakeApplication app(
        [](const AgentRequest& request) -> Expected<AgentResponse, AgentExchangeError> {
            if (request.command == AgentRequest::Command::status)
                throw std::runtime_error("lost");
            AgentResponse response;
            response.ok = true;
            return response;
        });
    WrittenLines output;
    AgentMCPServer server(app.sender(), output.writer(), "/");
    server.handleLine(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status"}})");
    server.waitForCalls();
    server.handleLine(
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"stop_script","arguments":{"script":"dev"}}})");
    server.waitForCalls();
    const auto answers = output.answers();
    ASSERT_EQ(answers.size(), 2u);
    // The exception becomes a -32603 Internal error that carries the call's id, and the server
    // keeps handling lines.
    EXPECT_EQ(
        answers[0],
        json::parse(
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Internal error"}})"));
    EXPECT_EQ(answers[1].at("id"), 2);
    EXPECT_EQ(answers[1].at("result").at("isError"), false);
}

// A call that asked for progress hears it, with the seconds elapsed, until its answer and
// never after; calls that did not ask, or that have no answer to wait for, hear nothing.
TEST(MCPServerProgress, CallsWithATokenHearProgressUntilTheirAnswerOnly) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FakeApplication app(FakeApplication::okOnceReleased(released));
    WrittenLines output;
    // The last argument here is the progress interval, 100 ms, which is why the first progress
    // value below must be at least 0.1.
    AgentMCPServer server(app.sender(), output.writer(), "/", std::chrono::milliseconds(100));

    // Tokens of both string and number types, an integer and a fraction among them; each must get
    // progress.
    const json tokens = {"text-token", 7, "another", 8.5};
    // Builds a wait_for_script call; a discarded json value marks the id or _meta as left out.
    const auto call = [](const json& id, const json& meta) {
        json message = {
            {"jsonrpc", "2.0"},
            {"method", "tools/call"},
            {"params", {{"name", "wait_for_script"}, {"arguments", {{"script", "dev"}}}}}};
        if (!id.is_discarded())
            message["id"] = id;
        if (!meta.is_discarded())
            message["params"]["_meta"] = meta;
        return message.dump();
    };
    // Stands for "leave this field out", since a discarded value never comes from a parsed
    // message.
    const json none = json(json::value_t::discarded);
    for (std::size_t i = 0; i < tokens.size(); ++i)
        server.handleLine(call(json(i), {{"progressToken", tokens[i]}}));
    // None of these five may hear progress: no _meta, a null or object token, a _meta that isn't
    // an object, and a call with a token but no id.
    server.handleLine(call("no meta", none));
    server.handleLine(call("null token", {{"progressToken", nullptr}}));
    server.handleLine(call("object token", {{"progressToken", {{"a", 1}}}}));
    server.handleLine(call("meta not an object", "token"));
    server.handleLine(call(none, {{"progressToken", "no id"}}));

    // Picks out one token's progress notifications from the raw writes; with exceptions off, text
    // that isn't JSON parses to a discarded value instead of throwing.
    const auto progressOf = [](const std::vector<std::string>& writes, const json& token) {
        std::vector<json> found;
        for (const std::string& write : writes) {
            const json message = json::parse(write, nullptr, false);
            if (message.value("method", "") == "notifications/progress" &&
                message.at("params").at("progressToken") == token)
                found.push_back(message);
        }
        return found;
    };
    // Holds every call until each token has had at least three notices, so the ordering and growth
    // checks have something to compare.
    ASSERT_TRUE(output.waitUntil([&](const std::vector<std::string>& writes) {
        for (const json& token : tokens)
            if (progressOf(writes, token).size() < 3)
                return false;
        return true;
    }));
    // Releasing lets every call answer; a notice written after this for an answered call would
    // fail the ordering check below.
    release.set_value();
    server.waitForCalls();

    const std::vector<json> written = output.answers();
    // Where each call's answer and each token's last progress notice fall in write order.
    std::map<json, std::size_t> answerAt;
    std::map<json, std::size_t> lastProgressAt;
    for (std::size_t at = 0; at < written.size(); ++at) {
        const json& message = written[at];
        ASSERT_TRUE(message.is_object()) << message;
        EXPECT_EQ(message.at("jsonrpc"), "2.0");
        if (message.contains("id")) {
            answerAt[message.at("id")] = at;
            continue;
        }
        EXPECT_EQ(message.at("method"), "notifications/progress");
        lastProgressAt[message.at("params").at("progressToken")] = at;
    }
    // Four token calls plus the four other calls that have ids; the id-less call writes no answer.
    EXPECT_EQ(answerAt.size(), tokens.size() + 4);
    // Only the four token calls with ids may have progress at all.
    ASSERT_EQ(lastProgressAt.size(), tokens.size()) << "progress for a call that did not ask";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_LT(lastProgressAt[tokens[i]], answerAt[json(i)]) << "progress after the answer";
        const std::vector<json> progress = progressOf(output.writes(), tokens[i]);
        // Progress counts elapsed seconds, so the first notice comes after at least one 100 ms
        // interval.
        EXPECT_GE(progress.front().at("params").at("progress").get<double>(), 0.1);
        for (std::size_t n = 0; n < progress.size(); ++n) {
            const json& params = progress[n].at("params");
            if (n > 0) {
                // Each notice reports more elapsed time than the one before it.
                EXPECT_GT(params.at("progress").get<double>(),
                          progress[n - 1].at("params").at("progress").get<double>());
            }
            EXPECT_TRUE(params.at("message").get<std::string>().starts_with("Still waiting after "))
                << params;
        }
    }
}
