// The executable's command line with no application listening: help, version, usage
// errors and the not-running answers. The socket points into a fresh folder, so nothing
// can reach, or start, a real application.
#include "ExecutableRunner.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "support/FakeAgentServer.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace ploverkit::test;

namespace {

// Help output is compared with this text in full, byte for byte.
const std::string usageText =
    R"(Ploverkit runs a project's package.json scripts where you can see and stop them.
From the command line, it controls the running app, and starts it if needed.

Usage: ploverkit <command> [options]

Commands:
  status                  List open projects and the state of each script
  run <script>            Start a script, then wait briefly for it
  restart <script>        Stop a script if it's running, then start it again
  stop <script>           Stop a script
  output <script>         Show a script's latest output
  wait <script>           Wait for a script to finish, ask for input, or print a match
  input <script> [text]   Type into a script, then press Return
  open [folder]           Open a project in Ploverkit
  mcp                     Serve these commands to an agent over MCP (stdio)

Options:
  -p, --project <folder>  The project, or any folder inside it (default: this folder)
  -w, --wait <seconds>    How long to wait (default: run and restart 10, wait 30, input 2)
  -u, --until <regex>     Stop waiting when the output matches, ignoring case
  -n, --lines <count>     Lines of output to show (default: 40, or 200 for output)
  -k, --key <key>         With input, press a key after the text: enter, tab, space,
                          backspace, escape, up, down, left, right, ctrl-c, ctrl-d
      --no-enter          With input, don't press Return at the end
      --json              Print Ploverkit's answer as JSON

Agents can start, stop and type into scripts in open projects unless Allow
Agent Control is turned off in the Ploverkit menu. Ploverkit asks before an
agent opens a folder that isn't open yet.

Examples:
  ploverkit run dev --until "localhost:[0-9]+"
  ploverkit run test --wait 300
  ploverkit input dev y
  ploverkit input create --key down --key down
)";

// What decides whether a command could start the application: a display to show it on.
const std::map<std::string, std::string> kWithDisplay = {
    {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
// All three display variables are empty here. The fixture's run defaults to kWithDisplay.
const std::map<std::string, std::string> kWithoutDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};

class CommandLineOffline : public ::testing::Test {
protected:
    ExecutableResult run(const std::vector<std::string>& arguments,
                         std::map<std::string, std::string> environment = kWithDisplay) {
        // The socket always points into the fresh folder, replacing any value the caller passed.
        environment["PLOVERKIT_AGENT_SOCKET"] = socketPath;
        return runExecutable(arguments, environment);
    }

    TemporaryFolder folder;
    const std::string socketPath = folder.path() + "/agent.sock";
};

} // namespace

TEST_F(CommandLineOffline, HelpPrintsTheUsageText) {
    // The byte count makes any change to the help text show up here; editing the text means
    // updating the count.
    ASSERT_EQ(usageText.size(), 1800u);
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"help"}, {"--help"}, {"-h"}, {"help", "run", "--nonsense"}}) {
        const auto result = run(words);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, usageText);
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(CommandLineOffline, VersionPrintsTheBuiltVersion) {
    for (const char* word : {"version", "--version"}) {
        const auto result = run({word});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, "Ploverkit " + ploverkit::productVersion() + "\n");
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(CommandLineOffline, UsageErrorsSendNothingAndExitTwo) {
    // A listening socket shows that nothing was sent.
    FakeAgentServer server(socketPath, {R"({"ok":true})"});
    ASSERT_TRUE(server.isListening());
    const std::string hint = "\nRun “ploverkit help” for usage.\n";
    // Each usage error prints its message plus the hint on standard error and ends with 2.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"run"}, "Name the script, as in “ploverkit run dev”."},
        {{"open", "a", "b"}, "open takes one folder."},
        {{"input", "dev", "--no-enter"}, "Give some text or keys to type."},
        {{"input", "dev", "-y"}, "Unknown option “-y”."},
        {{"output", "dev", "--lines", "0"}, "--lines takes a number of lines, not “0”."},
        {{"wait", "dev", "-w", "nan"}, "-w takes a number of seconds, not “nan”."},
        {{"status", "--json", "-p"}, "-p needs a value."},
    };
    for (const auto& [words, message] : cases) {
        const auto result = run(words);
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.standardError, message + hint);
        EXPECT_EQ(result.standardOutput, "");
    }
    // None of the cases reached the listening server.
    EXPECT_TRUE(server.receivedLines().empty());
}

// Nothing listens at the socket path here, since no server is created.
TEST_F(CommandLineOffline, CommandsThatDoNotStartTheApplicationSayItIsNotRunning) {
    const auto status = run({"status"});
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.standardOutput, "");
    EXPECT_EQ(
        status.standardError,
        "Ploverkit isn’t running, so nothing is running in it. Running a script starts it.\n");

    for (const auto& words : std::vector<std::vector<std::string>>{
             {"stop", "dev"}, {"output", "dev"}, {"wait", "dev"}, {"input", "dev", "y"}}) {
        const auto result = run(words);
        EXPECT_EQ(result.status, 1) << words[0];
        EXPECT_EQ(result.standardOutput, "");
        // Commands other than status get a shorter message, with no mention of what is running.
        EXPECT_EQ(result.standardError, "Ploverkit isn’t running. Running a script starts it.\n");
    }

    // A socket folder that is a file says so, and what to do.
    std::ofstream(folder.path() + "/file") << "in the way";
    // The socket's parent is a regular file. The message names that file and both ways out.
    const auto misplaced =
        runExecutable({"status"}, {{"PLOVERKIT_AGENT_SOCKET", folder.path() + "/file/agent.sock"}});
    EXPECT_EQ(misplaced.status, 1);
    EXPECT_EQ(misplaced.standardError,
              "“" + folder.path() +
                  "/file” isn’t a folder, so Ploverkit can’t keep its agent socket in it. Move it "
                  "away, or set PLOVERKIT_AGENT_SOCKET to a path in another folder.\n");

    const auto json = run({"status", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.standardError, "");
    // --json turns the not-running answer into an ok:false object on standard output. Standard
    // error stays empty and the exit status is still 1.
    EXPECT_EQ(
        json.standardOutput,
        R"({"error":"Ploverkit isn’t running, so nothing is running in it. Running a script starts it.","ok":false})"
        "\n");
}

// Without a display, no command can start the application, so none says that a run would.
TEST_F(CommandLineOffline, WithoutADisplayTheAnswerSaysToOpenTheApplication) {
    // The same status check without a display points the user to the desktop, not to running a
    // script.
    const auto status = run({"status"}, kWithoutDisplay);
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.standardError,
              "Ploverkit isn’t running, so nothing is running in it. Open Ploverkit on the "
              "desktop first: it can’t be started from here, where there’s no display.\n");
    const auto stop = run({"stop", "dev"}, kWithoutDisplay);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.standardError, "Ploverkit isn’t running. Open Ploverkit on the desktop first: "
                                  "it can’t be started from here, where there’s no display.\n");
}
