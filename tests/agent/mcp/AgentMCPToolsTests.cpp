/*
 * Checks how AgentMCPServer turns MCP tool calls into AgentRequest values or error messages. It
 * also checks the fixed tool list, the generated server settings and the way a default project
 * follows from the current folder. TemporaryHome gives each test a throwaway folder that is also
 * HOME, because the upward search for package.json stops at the home folder. expectCases runs
 * makeRequest for each case and compares either the whole request or the failure's message. The
 * MCPToolsTest fixture supplies the home folder, a FakeApplication sender and a WrittenLines
 * writer for building servers.
 */
#include "MCPTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;
using nlohmann::json;
namespace fs = std::filesystem;
using Command = AgentRequest::Command;

namespace {

// A fresh folder that is also the home folder, so the search for package.json stops there
// whatever lies above.
class TemporaryHome {
public:
    // mkdtemp fills in the XXXXXX in place and creates the folder. The old HOME is read before
    // setenv replaces it, so the destructor can put it back.
    TemporaryHome() {
        std::string pattern = (fs::temp_directory_path() / "ploverkit-mcp-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        if (const char* home = std::getenv("HOME"))
            oldHome_ = home;
        ::setenv("HOME", root_.c_str(), 1);
    }
    // Restores HOME exactly as it was, unset if it had been unset. The error_code overload of
    // remove_all keeps the destructor from throwing.
    ~TemporaryHome() {
        if (oldHome_)
            ::setenv("HOME", oldHome_->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    // Creates the folder and its parents before returning it, so a server given this path sees a
    // folder that exists.
    fs::path folder(const std::string& relative) const {
        fs::create_directories(root_ / relative);
        return root_ / relative;
    }
    // The temporary ofstream is closed at the end of the statement, so "{}" is on disk before the
    // next line runs.
    void packageIn(const fs::path& folder) const { std::ofstream(folder / "package.json") << "{}"; }

private:
    fs::path root_;
    // Stays empty when HOME was unset, so the destructor unsets it again rather than setting an
    // empty value.
    std::optional<std::string> oldHome_;
};

// Builds a request with only `command` set, then lets `fill` set more fields. With no fill, every
// other field keeps its default.
AgentRequest requestFor(Command command, const std::function<void(AgentRequest&)>& fill = {}) {
    AgentRequest request;
    request.command = command;
    if (fill)
        fill(request);
    return request;
}

struct ArgumentCase {
    std::string tool;
    json arguments;
    // A string alternative means makeRequest must fail with exactly this message.
    std::variant<AgentRequest, std::string> expected; // the request, or the failure's message
};

// Each case is traced with its tool and arguments. An ASSERT failure returns from this helper, so
// the cases after it in the same list go unchecked.
void expectCases(const AgentMCPServer& server, const std::vector<ArgumentCase>& cases) {
    for (const auto& [tool, arguments, expected] : cases) {
        SCOPED_TRACE(tool + " " + arguments.dump());
        auto request = server.makeRequest(tool, arguments);
        if (std::holds_alternative<std::string>(expected)) {
            // gtest evaluates the streamed message only when the assertion fails, that is when
            // request holds a value, so the -> is valid there.
            ASSERT_FALSE(request) << "got a request for " << request->script.value_or("?");
            EXPECT_EQ(request.error().message, std::get<std::string>(expected));
        } else {
            // Likewise, error() is reached only when the assertion fails, that is when request
            // holds no value.
            ASSERT_TRUE(request) << request.error().message;
            const auto& wanted = std::get<AgentRequest>(expected);
            // Encoding both requests prints them readably when they differ.
            EXPECT_EQ(*request, wanted) << "got " << sharedAgentEncoder().encode(*request).value()
                                        << "\nnot " << sharedAgentEncoder().encode(wanted).value();
        }
    }
}

class MCPToolsTest : public ::testing::Test {
protected:
    TemporaryHome home;
    FakeApplication app;
    WrittenLines output;
};

} // namespace

TEST_F(MCPToolsTest, ArgumentsBecomeRequestsOrTheirMessage) {
    // The current folder "work" has no package.json at or above it below home, so no default
    // project goes into these requests.
    const AgentMCPServer server(app.sender(), output.writer(), home.folder("work"));
    const std::string missingScript = "Give the script’s name from package.json.";
    // Expected run_script request with script "dev", changed further by `fill`.
    const auto run = [](const std::function<void(AgentRequest&)>& fill) {
        return requestFor(Command::run, [&](AgentRequest& r) {
            r.script = "dev";
            fill(r);
        });
    };
    const auto wait = [](std::optional<double> seconds) {
        return requestFor(Command::wait, [&](AgentRequest& r) {
            r.script = "dev";
            r.waitSeconds = seconds;
        });
    };
    // Expected send_input request for "dev" with the given keys and, optionally, text.
    const auto input = [](std::vector<std::string> keys, std::optional<std::string> text = {}) {
        return requestFor(Command::input, [&](AgentRequest& r) {
            r.script = "dev";
            r.keys = keys;
            r.text = text;
        });
    };
    const json dev = {{"script", "dev"}};
    // Merges extra arguments over {"script":"dev"}, with later keys replacing earlier ones.
    const auto with = [&](json extra) {
        json arguments = dev;
        arguments.update(extra);
        return arguments;
    };

    // From these cases: a missing, empty or null script gets one message. lines is truncated to an
    // integer and capped at 2000, so 2.7 gives 2 and 5000 gives 2000, while 0.5 truncates below 1
    // and is refused. Number strings may have surrounding spaces. A null lines or an empty
    // wait_until counts as absent. Unknown keys such as "extra" are ignored. run_script reports
    // script, then lines, then wait_seconds, then wait_until.
    expectCases(
        server,
        {
            {"run_script", json::object(), missingScript},
            {"run_script", {{"script", ""}}, missingScript},
            {"run_script", {{"script", nullptr}}, missingScript},
            {"run_script", {{"script", 5}}, "script must be a string."},
            {"run_script", with({{"lines", 0}}), "lines must be at least 1."},
            {"run_script", with({{"lines", 0.5}}), "lines must be at least 1."},
            {"run_script", with({{"lines", 2.7}}), run([](auto& r) { r.lines = 2; })},
            {"run_script", with({{"lines", 5000}}), run([](auto& r) { r.lines = 2000; })},
            {"run_script", with({{"lines", "12"}}), run([](auto& r) { r.lines = 12; })},
            {"run_script", with({{"lines", " 12\n"}}), run([](auto& r) { r.lines = 12; })},
            {"run_script", with({{"lines", "12x"}}), "lines must be a finite number."},
            {"run_script", with({{"lines", nullptr}}), run([](auto&) {})},
            {"run_script",
             with({{"lines", 40}, {"wait_seconds", "2.5"}, {"wait_until", "ready"}, {"extra", 1}}),
             run([](auto& r) {
                 // "40" stays as given, the string "2.5" for wait_seconds is read as a number, and
                 // "ready" becomes the match pattern.
                 r.lines = 40;
                 r.waitSeconds = 2.5;
                 r.until = "ready";
             })},
            {"run_script", with({{"wait_until", ""}}), run([](auto&) {})},
            // The first bad argument in reading order is the one reported.
            {"run_script", {{"lines", 0}, {"wait_seconds", -1}}, missingScript},
            {"run_script", with({{"wait_until", 5}, {"wait_seconds", -1}, {"lines", 0}}),
             "lines must be at least 1."},
            {"run_script", with({{"wait_until", 5}, {"wait_seconds", -1}}),
             "wait_seconds must be 0 or greater."},
            {"restart_script", with({{"wait_until", 5}}), "wait_until must be a string."},
            {"wait_for_script", with({{"wait_seconds", -1}}), "wait_seconds must be 0 or greater."},
            {"wait_for_script", with({{"wait_seconds", 900}}), wait(600)},
            {"wait_for_script", with({{"wait_seconds", 0}}), wait(0)},
            {"wait_for_script", with({{"wait_seconds", "+5"}}), wait(5)},
            // Text reads as the C library reads a number: hexadecimal too, the whole text.
            {"wait_for_script", with({{"wait_seconds", "0x1p3"}}), wait(8)},
            {"wait_for_script", with({{"wait_seconds", "+-5"}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", std::string("5\0", 2)}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", "abc"}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", true}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", "inf"}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", "nan"}}),
             "wait_seconds must be a finite number."},
            {"wait_for_script", with({{"wait_seconds", json::array()}}),
             "wait_seconds must be a finite number."},
            {"send_input", dev, input({"enter"})},
            {"send_input", with({{"enter", "FALSE"}}), input({})},
            {"send_input", with({{"enter", " True\n"}, {"text", "y"}}), input({"enter"}, "y")},
            {"send_input", with({{"enter", false}, {"text", ""}}), input({})},
            {"send_input", with({{"enter", 1}}), "enter must be true or false."},
            {"send_input", with({{"enter", "yes"}}), "enter must be true or false."},
            {"send_input", with({{"keys", "down"}}), input({"down", "enter"})},
            {"send_input", with({{"keys", {"Tab", "f1"}}, {"enter", false}}), input({"Tab", "f1"})},
            {"send_input", with({{"keys", 5}}),
             "keys must be a key name or an array of key names."},
            {"send_input", with({{"keys", {"tab", 3}}}),
             "keys must be a key name or an array of key names."},
            {"send_input", {{"keys", 5}}, "keys must be a key name or an array of key names."},
            {"send_input", {{"enter", 1}}, "enter must be true or false."},
            {"send_input", with({{"text", 5}, {"wait_seconds", -1}}), "text must be a string."},
            {"send_input", with({{"wait_seconds", 1}, {"lines", 0}}),
             requestFor(Command::input,
                        [](auto& r) {
                            // enter defaults to true, so keys holds just "enter". send_input
                            // doesn't read lines, which is why 0 isn't refused.
                            r.script = "dev";
                            r.keys = std::vector<std::string>{"enter"};
                            r.waitSeconds = 1;
                        })},
            {"stop_script", with({{"wait_seconds", -5}, {"lines", 0}}),
             requestFor(Command::stop, [](auto& r) { r.script = "dev"; })},
            {"read_output", with({{"lines", 5000}}),
             requestFor(Command::output,
                        [](auto& r) {
                            // read_output caps lines at 2000, as run_script does.
                            r.script = "dev";
                            r.lines = 2000;
                        })},
            {"status", {{"script", 5}}, requestFor(Command::status)},
            {"open_project", {{"script", 5}}, requestFor(Command::open)},
            {"launch", json::object(), "Unknown tool: launch"},
        });

    // For every tool, project is checked first, so a non-string project is reported even though
    // script and keys are also wrong here.
    for (const std::string& tool : AgentMCPServer::toolNames())
        expectCases(
            server,
            {{tool, {{"project", 3}, {"script", 5}, {"keys", 5}}, "project must be a string."}});
}

// The default project is the current folder, used only when a package.json lies in it or above it
// without passing the home folder. Relative projects are resolved against the current folder.
TEST_F(MCPToolsTest, ProjectsAreAbsoluteAndDefaultToAPackageFolderAtOrAboveTheCurrentOne) {
    const fs::path appFolder = home.folder("app");
    home.packageIn(appFolder);
    const std::string inside = home.folder("app/src/deep");
    const std::string outside = home.folder("elsewhere/sub");

    // The current folder is app/src/deep, and package.json sits two levels up in app.
    const AgentMCPServer inApp(this->app.sender(), output.writer(), inside);
    // Expected request carrying the given project. stop_script also needs a script, so "dev" is
    // added for it.
    const auto project = [](Command command, std::optional<std::string> path) {
        return requestFor(command, [&](AgentRequest& r) {
            r.project = path;
            if (command == Command::stop)
                r.script = "dev";
        });
    };
    // status without a project leaves project empty. open and stop default to `inside`, not to the
    // app folder where the package.json is, so the search decides only whether there is a default
    // at all. An empty project counts as absent. "../.." resolves to the app folder, and "//" and
    // "." segments are dropped. An absolute path has its ".." collapsed, so /tmp/x/../y becomes
    // /tmp/y.
    expectCases(
        inApp, {
                   // A package.json above the current folder makes the current folder the default.
                   {"status", json::object(), project(Command::status, std::nullopt)},
                   {"open_project", json::object(), project(Command::open, inside)},
                   {"stop_script", {{"script", "dev"}}, project(Command::stop, inside)},
                   {"open_project", {{"project", ""}}, project(Command::open, inside)},
                   {"status", {{"project", "../.."}}, project(Command::status, appFolder.string())},
                   {"open_project",
                    {{"project", "../../../elsewhere//sub/./"}},
                    project(Command::open, outside)},
                   {"open_project", {{"project", "/tmp/x/../y"}}, project(Command::open, "/tmp/y")},
               });

    // With no package.json up to the home folder there is no default.
    const AgentMCPServer elsewhere(this->app.sender(), output.writer(), outside);
    // elsewhere/sub has no package.json between it and home, so project stays empty even for tools
    // that would take a default.
    expectCases(elsewhere,
                {
                    {"open_project", json::object(), project(Command::open, std::nullopt)},
                    {"stop_script", {{"script", "dev"}}, project(Command::stop, std::nullopt)},
                });

    // Nothing above the home folder counts.
    const fs::path nestedHome = home.folder("users/me");
    // package.json sits in users, one level above the new home users/me. The search from
    // users/me/x stops at users/me and finds none.
    home.packageIn(home.root() / "users");
    ::setenv("HOME", nestedHome.c_str(), 1);
    const AgentMCPServer underHome(this->app.sender(), output.writer(), home.folder("users/me/x"));
    expectCases(underHome,
                {{"open_project", json::object(), project(Command::open, std::nullopt)}});
}

// Fixes the order of the eight tools and, through dump, their exact JSON text. nlohmann's default
// object keeps keys sorted, so the expected strings list keys alphabetically.
TEST(MCPToolList, ListsTheEightToolsInOrderWithTheirDefinitions) {
    const json& tools = AgentMCPServer::toolList();
    std::vector<std::string> names;
    for (const json& tool : tools)
        names.push_back(tool.at("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"status", "run_script", "restart_script",
                                               "stop_script", "read_output", "wait_for_script",
                                               "send_input", "open_project"}));
    // toolNames is the same set of names as the list, ordered with a transparent comparator.
    EXPECT_EQ(AgentMCPServer::toolNames(),
              (std::set<std::string, std::less<>>(names.begin(), names.end())));

    // Shared property definitions that appear word for word inside the stop_script and run_script
    // schemas.
    const std::string project =
        R"("project":{"description":"Absolute path of the project folder, or any folder inside it. Defaults to the folder the agent is working in, or the project in front in Ploverkit.","type":"string"})";
    const std::string script =
        R"("script":{"description":"The script's name in package.json, such as \"dev\".","type":"string"})";
    EXPECT_EQ(
        tools.at(3).dump(),
        R"({"annotations":{"destructiveHint":true,"openWorldHint":false,"readOnlyHint":false,"title":"Stop script"},)"
        R"("description":"Stops a running script and what it started, as its Stop button in Ploverkit does.",)"
        R"("inputSchema":{"additionalProperties":false,"properties":{)" +
            project + "," + script +
            R"(},"required":["script"],"type":"object"},"name":"stop_script","title":"Stop script"})");
    EXPECT_EQ(
        tools.at(1).dump(),
        R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Run script"},)"
        R"("description":"Starts a package.json script in Ploverkit, where the user can watch and stop it, then waits until it finishes, asks for input, prints a match for wait_until, or wait_seconds pass. Returns its status and latest output. Asks the user before opening a project that isn't open in Ploverkit yet. A script that's already running is left running.",)"
        R"("inputSchema":{"additionalProperties":false,"properties":{)"
        R"("lines":{"description":"How many of the latest lines of output to return.","maximum":2000,"minimum":1,"type":"integer"},)" +
            project + "," + script +
            R"(,"wait_seconds":{"description":"Seconds to wait for the script to finish, ask for input, or print a line matching wait_until. Defaults to 10.","maximum":600,"minimum":0,"type":"number"},)"
            R"("wait_until":{"description":"Stop waiting once the output matches this regular expression, ignoring case, such as \"ready|localhost:\\\\d+\".","type":"string"}},)"
            R"("required":["script"],"type":"object"},"name":"run_script","title":"Run script"})");
    // Index 6 is send_input. Its keys items are limited to the listed names.
    EXPECT_EQ(
        tools.at(6).at("inputSchema").at("properties").at("keys").dump(),
        R"({"description":"Keys to press after the text, in order, such as [\"down\", \"space\"] in a list.",)"
        R"("items":{"enum":["enter","tab","space","backspace","escape","up","down","left","right","ctrl-c","ctrl-d"],"type":"string"},"type":"array"})");

    // Each entry holds readOnlyHint, destructiveHint, title, and the wait_seconds default in
    // seconds, or 0 when the tool takes no wait_seconds.
    const std::vector<std::tuple<bool, bool, std::string, int>> hints = {
        {true, false, "Ploverkit status", 0},      {false, false, "Run script", 10},
        {false, true, "Restart script", 10},       {false, true, "Stop script", 0},
        {true, false, "Read script output", 0},    {true, false, "Wait for script", 30},
        {false, false, "Send input to script", 2}, {false, false, "Open project", 0}};
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const auto& [readOnly, destructive, title, waitDefault] = hints[i];
        const json& tool = tools.at(i);
        EXPECT_EQ(tool.at("title"), title);
        // openWorldHint is false for every tool, and the annotation title repeats the tool's
        // title.
        EXPECT_EQ(tool.at("annotations"), (json{{"title", title},
                                                {"readOnlyHint", readOnly},
                                                {"destructiveHint", destructive},
                                                {"openWorldHint", false}}));
        const json& properties = tool.at("inputSchema").at("properties");
        if (waitDefault != 0) {
            // Only the default number differs between tools. For example run_script's text ends
            // "Defaults to 10."
            EXPECT_EQ(properties.at("wait_seconds").at("description"),
                      "Seconds to wait for the script to finish, ask for input, or print a line "
                      "matching wait_until. Defaults to " +
                          std::to_string(waitDefault) + ".");
        } else {
            EXPECT_FALSE(properties.contains("wait_seconds")) << title;
        }
    }
}

// A cursor in the params doesn't page the list: the answer carries every tool in a single written
// line.
TEST(MCPToolList, ToolsListAnswersTheListWholeOnOneLine) {
    FakeApplication app;
    WrittenLines output;
    AgentMCPServer server(app.sender(), output.writer(), "/");
    server.handleLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})");
    ASSERT_EQ(output.answers().size(), 1u);
    EXPECT_EQ(output.answers()[0].at("result"), (json{{"tools", AgentMCPServer::toolList()}}));
}

// The settings are multi-line JSON text without a final newline and without escaped slashes. The
// command is the running executable, read from /proc/self/exe, and "args" comes before "command"
// in the text.
TEST(MCPServerSettings, NamesThisExecutableAndTheWordMcp) {
    const std::string text = mcpServerSettings();
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    const json settings = json::parse(text);
    EXPECT_EQ(settings.at("mcpServers").at("ploverkit").at("args"), json::array({"mcp"}));
    EXPECT_EQ(settings.at("mcpServers").at("ploverkit").at("command"),
              fs::read_symlink("/proc/self/exe").string());
    EXPECT_LT(text.find("\"args\""), text.find("\"command\""));
}

// The socket path from PLOVERKIT_AGENT_SOCKET goes into an env entry only when it differs from the
// default. Unset, empty, the default spelled out, and "~" with a doubled slash all count as the
// default. "~" expands to the home folder.
TEST(MCPServerSettings, ASocketOtherThanTheDefaultTravelsInAnEnvEntry) {
    TemporaryHome home;
    // Keeps the variable's prior value so the test can restore it at the end.
    const std::optional<std::string> before = [] {
        const char* value = std::getenv("PLOVERKIT_AGENT_SOCKET");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    // Expected paths are built from the canonical home folder, with symlinks resolved.
    const std::string root = fs::canonical(home.root()).string();
    const std::string command = fs::read_symlink("/proc/self/exe").string();
    const struct {
        std::optional<std::string> variable;
        std::optional<std::string> passedOn;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {root + "/.local/share/Ploverkit/agent.sock", std::nullopt}, // the default, spelled out
        {"~/.local/share/Ploverkit//agent.sock", std::nullopt},
        {root + "/other.sock", root + "/other.sock"},
        {"~/other.sock", root + "/other.sock"},
    };
    for (const auto& c : cases) {
        if (c.variable)
            ::setenv("PLOVERKIT_AGENT_SOCKET", c.variable->c_str(), 1);
        else
            ::unsetenv("PLOVERKIT_AGENT_SOCKET");
        // The expected settings compared as text indented by two spaces. env appears only for a
        // non-default socket.
        json server{{"args", json::array({"mcp"})}, {"command", command}};
        if (c.passedOn)
            server["env"] = {{"PLOVERKIT_AGENT_SOCKET", *c.passedOn}};
        EXPECT_EQ(mcpServerSettings(), json({{"mcpServers", {{"ploverkit", server}}}}).dump(2))
            << c.variable.value_or("(unset)");
        // chosenAgentSocketPath gives the same path that the env entry would carry, or nothing for
        // the default.
        EXPECT_EQ(chosenAgentSocketPath(), c.passedOn) << c.variable.value_or("(unset)");
    }
    // Restores the variable as it was before the test, unset if it had been unset.
    if (before)
        ::setenv("PLOVERKIT_AGENT_SOCKET", before->c_str(), 1);
    else
        ::unsetenv("PLOVERKIT_AGENT_SOCKET");
}

// Without a readable current folder, a call whose project would come from it answers with the
// reason and sends nothing; status of every project and absolute projects go on.
TEST(MCPToolArguments, AnUnreadableCurrentFolderFailsOnlyWhatNeedsIt) {
    const std::string reason =
        "Ploverkit couldn’t read the current folder: No such file or directory";
    FakeApplication app;
    WrittenLines output;
    // The server is given a current folder that failed to read, holding only the reason.
    AgentMCPServer server(app.sender(), output.writer(), AgentCurrentFolder(unexpected(reason)));
    const struct {
        const char* tool;
        json arguments;
        bool refused;
    } cases[] = {
        {"read_output", {{"script", "dev"}, {"project", "."}}, true},
        {"run_script", {{"script", "dev"}}, true},
        {"open_project", json::object(), true},
        {"status", {{"project", "sub"}}, true},
        {"status", json::object(), false},
        {"run_script", {{"script", "dev"}, {"project", "/srv/shop"}}, false},
    };
    for (const auto& c : cases) {
        const auto request = server.makeRequest(c.tool, c.arguments);
        // A refused call must be refused with exactly the stored reason.
        EXPECT_EQ(!request, c.refused) << c.tool << " " << c.arguments.dump();
        if (!request) {
            EXPECT_EQ(request.error().message, reason);
        }
    }
}

// The arguments of a call are JSON text, but the current folder may not be UTF-8: a call
// whose project would come from it is refused with the folder as the reason before anything
// is sent, as the folder would arrive as another path and the application would act on the
// project above it.
TEST_F(MCPToolsTest, ACurrentFolderThatIsNotUtf8IsRefusedWhereItWouldBeSent) {
    // Both r and its child have a package.json, so the child is the default project unless its
    // path is refused.
    const fs::path parent = home.folder("r");
    home.packageIn(parent);
    // The folder name ends in a byte that isn't valid UTF-8 on its own.
    const fs::path folder = home.folder("r/caf\xe9");
    home.packageIn(folder);
    const AgentMCPServer server(app.sender(), output.writer(), folder.string());
    // The message shows the bad byte as a \x escape and keeps the rest of the path as is.
    const std::string refused = "Ploverkit can’t use the folder “" + parent.string() +
                                "/caf\\xe9”: its path isn’t valid UTF-8.";
    const std::string refusedBelow = "Ploverkit can’t use the folder “" + parent.string() +
                                     "/caf\\xe9/src”: its path isn’t valid UTF-8.";
    // The default, ".", and "src" below the folder all pass through the bad name and are refused.
    // ".." resolves to r, which is valid UTF-8, so it goes through. status without a project sends
    // no folder and is unaffected.
    expectCases(server, {
                            {"run_script", {{"script", "dev"}}, refused},
                            {"open_project", json::object(), refused},
                            {"status", {{"project", "."}}, refused},
                            {"stop_script", {{"script", "dev"}, {"project", "src"}}, refusedBelow},
                            {"status", json::object(), requestFor(Command::status)},
                            {"run_script",
                             {{"script", "dev"}, {"project", ".."}},
                             requestFor(Command::run,
                                        [&](AgentRequest& r) {
                                            r.project = parent.string();
                                            r.script = "dev";
                                        })},
                        });
}
