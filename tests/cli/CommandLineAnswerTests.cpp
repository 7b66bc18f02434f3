// The executable's command line against a stand-in for the application: what it sends,
// how it prints the answers and which status it ends with.
#include "ChildCommand.h"
#include "ExecutableRunner.h"
#include "support/FakeAgentServer.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ploverkit::test;

namespace {

// The project folder is the canonical path of the temporary folder, so that it can be compared
// byte for byte with the folder the executable puts in its request.
class CommandLineAnswers : public ::testing::Test {
protected:
    // Runs the words against a server that gives `answer`, from the project folder.
    ExecutableResult run(const std::vector<std::string>& words, const std::string& answer) {
        // One answer, one server per call: each run in a test talks to a fresh server and
        // overwrites `sent`.
        FakeAgentServer server(socketPath, {answer});
        if (!server.isListening()) {
            // Without a listener, run would go on to start the real application.
            ADD_FAILURE() << "the stand-in server could not listen at " << socketPath;
            return {};
        }
        // The socket path reaches the executable only through the environment. The working folder
        // is the project folder, so commands without -p refer to it.
        const auto result =
            runExecutable(words, {{"PLOVERKIT_AGENT_SOCKET", socketPath}}, projectFolder);
        const auto lines = server.receivedLines();
        // Only the first request line is kept, and an empty string when nothing arrived.
        sent = lines.empty() ? std::string() : lines.front();
        return result;
    }

    TemporaryFolder folder;
    const std::string socketPath = folder.path() + "/agent.sock";
    const std::string projectFolder = std::filesystem::canonical(folder.path()).string();
    std::string sent;
};

// Two scripts: a running one waiting for input, and a hidden one that failed with exit code 2. The
// status test expects them in this order.
const std::string statusAnswer =
    R"({"ok":true,"projects":[{"isFront":true,"isOpen":true,"name":"shop","packageManager":"npm",)"
    R"("path":"/home/me/shop","scripts":[)"
    R"({"command":"vite","hidden":false,"name":"dev","needsInput":true,"status":"running"},)"
    R"({"command":"tsc","exitCode":2,"hidden":true,"name":"build","needsInput":false,"status":"failed"}]}]})";

// Only status and waitResult vary. The two output lines and the 2.5 seconds stay fixed.
std::string runAnswer(const std::string& status, const std::string& waitResult) {
    return R"({"ok":true,"run":{"needsInput":false,"output":"line 1\nline 2","project":"shop",)"
           R"("projectPath":"/home/me/shop","script":"dev","status":")" +
           status + R"(","waitResult":")" + waitResult + R"(","waitedSeconds":2.5}})";
}

} // namespace

TEST_F(CommandLineAnswers, StatusListsTheProjects) {
    const auto result = run({"status"}, statusAnswer);
    // status sends no project, so the request carries only the command.
    EXPECT_EQ(sent, R"({"command":"status"})");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "shop — /home/me/shop (npm, in front)\n"
                                     "  dev    running, waiting for input\n"
                                     "  build  failed (exit 2), hidden\n");
}

TEST_F(CommandLineAnswers, RunSendsTheProjectFolderAndPrintsTheRun) {
    const auto result =
        run({"run", "dev", "--until", "ready", "-n", "5"}, runAnswer("running", "matched"));
    // --until becomes "until" and -n 5 becomes "lines":5. The working folder is sent as "project".
    // The expected keys are in alphabetical order.
    EXPECT_EQ(sent, R"({"command":"run","lines":5,"project":")" + projectFolder +
                        R"(","script":"dev","until":"ready"})");
    EXPECT_EQ(result.status, 0);
    // The header joins script, project, status and how the wait ended with its seconds; the output
    // lines follow "--- output ---".
    EXPECT_EQ(result.standardOutput, "dev in shop: running (its output matched after 2.5s)\n"
                                     "--- output ---\n"
                                     "line 1\n"
                                     "line 2\n");
    EXPECT_EQ(result.standardError, "");
}

TEST_F(CommandLineAnswers, InputSendsTextAndKeys) {
    // "-p sub/.." is expected to be sent as the project folder itself. After "--", "-y" and "es"
    // are text, joined by a space. --key Down is sent in lower case, and "enter" is appended
    // because --no-enter isn't given.
    run({"input", "dev", "-p", "sub/..", "--key", "Down", "--", "-y", "es"}, R"({"ok":true})");
    EXPECT_EQ(sent, R"({"command":"input","keys":["down","enter"],"project":")" + projectFolder +
                        R"(","script":"dev","text":"-y es"})");
}

TEST_F(CommandLineAnswers, ExitStatusFollowsTheWait) {
    const auto failed = run({"wait", "dev"}, runAnswer("failed", "exited"));
    // A run that failed within the wait ends with 1. A wait that only timed out with the script
    // still running ends with 0.
    EXPECT_EQ(failed.status, 1) << "the run failed within the wait";
    EXPECT_EQ(failed.standardOutput.substr(0, failed.standardOutput.find('\n')),
              "dev in shop: failed");

    const auto stillRunning = run({"wait", "dev"}, runAnswer("running", "timedOut"));
    EXPECT_EQ(stillRunning.status, 0);
    EXPECT_EQ(stillRunning.standardOutput.substr(0, stillRunning.standardOutput.find('\n')),
              "dev in shop: running (still running after 2.5s)");
}

TEST_F(CommandLineAnswers, JsonPrintsTheAnswerOnOneLine) {
    const auto result = run({"wait", "dev", "--json"}, runAnswer("failed", "exited"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "");
    // --json prints the answer unchanged plus one newline, and the status still follows the failed
    // run.
    EXPECT_EQ(result.standardOutput, runAnswer("failed", "exited") + "\n");
}

TEST_F(CommandLineAnswers, AFailingAnswerGoesToStandardError) {
    const auto result =
        run({"stop", "dev"},
            R"({"ok":false,"error":"shop has no script named “dev”, and no scripts at all."})");
    // ok:false puts the error text on standard error with exit 1. With --json the same answer goes
    // to standard output instead, even with no error field.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "shop has no script named “dev”, and no scripts at all.\n");

    const auto json = run({"stop", "dev", "--json"}, R"({"ok":false})");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.standardOutput, "{\"ok\":false}\n");
}

// Names and output from a cloned project reach the user's terminal with their control
// characters shown, never acted on: no title set, no screen cleared, no clipboard written.
TEST_F(CommandLineAnswers, ControlCharactersFromOutsidePrintAsVisibleEscapes) {
    // Script names carrying C0 controls, the C1 character U+009B, DEL and a carriage return.
    const std::string hostile =
        R"({"ok":true,"projects":[{"isFront":false,"isOpen":true,"name":"shop","packageManager":"npm",)"
        R"("path":"/home/me/shop","scripts":[)"
        R"({"command":"tsc","hidden":false,"name":"build\u001b]0;TITLE\u0007\u001b[2J","needsInput":false,"status":"idle"},)"
        R"({"command":"x","hidden":false,"name":"c\u009b2J\u007f\r\u001b]52;c;aGk=\u0007","needsInput":false,"status":"idle"}]}]})";
    const auto status = run({"status"}, hostile);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.standardOutput, "shop — /home/me/shop (npm)\n"
                                     "  build\\x1b]0;TITLE\\x07\\x1b[2J  idle\n"
                                     "  c\\u009b2J\\x7f\\x0d\\x1b]52;c;aGk=\\x07  idle\n");

    const auto run = this->run(
        {"run", "dev"},
        R"({"ok":true,"run":{"needsInput":false,"output":"tab\tok\u00a0é\n\u001b[31mred","project":"shop",)"
        R"("projectPath":"/home/me/shop","script":"d\u001bev","status":"running"}})");
    // In run output, the tab, the no-break space and é are printed as they are; only the escape
    // byte is shown as \x1b. The script name in the header is escaped the same way.
    EXPECT_EQ(run.standardOutput, "d\\x1bev in shop: running\n"
                                  "--- output ---\n"
                                  "tab\tok\u00a0é\n"
                                  "\\x1b[31mred\n");

    const auto refused = this->run({"stop", "dev"}, R"({"ok":false,"error":"no \u001b[2J here"})");
    EXPECT_EQ(refused.standardError, "no \\x1b[2J here\n");

    // The JSON form was always safe, and stays as it was.
    const auto json = this->run({"status", "--json"}, hostile);
    EXPECT_EQ(json.standardOutput.find('\x1b'), std::string::npos);
}

// A working folder that was removed under the shell: what needs it says so, once, and sends
// nothing, on the command line and in the MCP server alike; what does not need it goes on.
TEST_F(CommandLineAnswers, ARemovedCurrentFolderIsSaidOnceAndNothingIsSent) {
    // `gone` is recreated for each run and removed by the shell, so every run starts in a folder
    // that no longer exists.
    const std::string gone = projectFolder + "/gone";
    const std::string removedMessage =
        "Ploverkit couldn’t read the current folder: No such file or directory";
    const std::vector<std::string> environment = {"PLOVERKIT_AGENT_SOCKET=" + socketPath,
                                                  "HOME=" + projectFolder, "PATH=/usr/bin:/bin"};
    // The shell enters the folder, removes it and only then starts the executable there.
    const auto fromRemovedFolder = [&](const std::vector<std::string>& words,
                                       const std::string& input = {}) {
        std::filesystem::create_directory(gone);
        // In the script, $0 is the executable and $1 the folder. The shell enters the folder and
        // removes it. shift leaves only the words in "$@". INPUT is piped to the executable's
        // standard input in place of /dev/null.
        std::vector<std::string> arguments = {
            "/bin/sh", "-c",
            R"(cd "$1" && rmdir "$1" && shift && printf %s "$INPUT" | exec "$0" "$@")", kExecutable,
            gone};
        arguments.insert(arguments.end(), words.begin(), words.end());
        std::vector<std::string> withInput = environment;
        withInput.push_back("INPUT=" + input);
        // runChildCommand, not runExecutable, so that the shell can be the program. The
        // environment is exactly these entries plus INPUT.
        return runChildCommand(arguments, withInput, projectFolder, std::chrono::seconds(60));
    };

    {
        FakeAgentServer server(socketPath, {statusAnswer});
        ASSERT_TRUE(server.isListening());
        // Each of these needs the current folder: through a relative path ("." or ".."), as the
        // default project, or as open's default. Each must end with 1, print nothing and say the
        // message once.
        for (const auto& words : std::vector<std::vector<std::string>>{{"output", "dev", "--json"},
                                                                       {"run", "dev"},
                                                                       {"open"},
                                                                       {"open", ".."},
                                                                       {"status", "-p", "."}}) {
            const auto refused = fromRemovedFolder(words);
            EXPECT_EQ(refused.status, 1) << words.front();
            EXPECT_EQ(refused.standardOutput, "") << words.front();
            EXPECT_EQ(refused.standardError, removedMessage + "\n") << words.front();
        }
        // None of the refused commands reached the server; the streamed front() is only read when
        // this fails.
        EXPECT_TRUE(server.receivedLines().empty()) << server.receivedLines().front();

        // status without -p doesn't need the folder, so it succeeds, and its request is the only
        // one the server has seen.
        const auto status = fromRemovedFolder({"status"});
        EXPECT_EQ(status.status, 0) << status.standardError;
        EXPECT_EQ(server.receivedLines(), std::vector<std::string>{R"({"command":"status"})"});
    }

    FakeAgentServer server(socketPath, {statusAnswer});
    ASSERT_TRUE(server.isListening());
    // Three JSON-RPC tool calls, one per line. The first uses "." and the second the default
    // project, so both need the folder; status doesn't.
    const std::string calls =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_output","arguments":{"script":"dev","project":"."}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"run_script","arguments":{"script":"dev"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"status","arguments":{}}})"
        "\n";
    const auto mcp = fromRemovedFolder({"mcp"}, calls);
    // mcp still ends with 0: the two refusals come back as tool results with isError, not as a
    // failed process.
    EXPECT_EQ(mcp.status, 0) << mcp.standardError;
    const std::string refusal = R"("result":{"content":[{"text":")" + removedMessage +
                                R"(","type":"text"}],"isError":true})";
    // For each id, the text from the id to the next newline is taken as that answer and must
    // contain the refusal.
    for (const char* id : {R"("id":1)", R"("id":2)"}) {
        const auto line = mcp.standardOutput.find(id);
        ASSERT_NE(line, std::string::npos) << mcp.standardOutput;
        const std::string answer =
            mcp.standardOutput.substr(line, mcp.standardOutput.find('\n', line) - line);
        EXPECT_NE(answer.find(refusal), std::string::npos) << answer;
    }
    EXPECT_NE(mcp.standardOutput.find(R"("id":3)"), std::string::npos) << mcp.standardOutput;
    // Only the status call got through to the server.
    EXPECT_EQ(server.receivedLines(), std::vector<std::string>{R"({"command":"status"})"});
}

// A name can't add a line of its own, turn the text around it or pass for another: line
// feeds, tabs, bidirectional controls and zero-width characters in names and messages print
// as escapes; the output keeps its lines.
TEST_F(CommandLineAnswers, NamesCantForgeLinesOrReorderText) {
    // A project name ending in a bidirectional isolate, a path with a paragraph separator, a
    // problem text with a line feed, and script names carrying line feeds, a right-to-left
    // override, a tab and the other format controls.
    const std::string forged =
        R"({"ok":true,"projects":[{"isFront":true,"isOpen":true,"name":"shop\u2067","packageManager":"npm",)"
        R"("path":"/home/me/shop\u2029x","problem":"“a\nb” is already running.","scripts":[)"
        R"({"command":"eslint","hidden":false,"name":"lint\n  test  succeeded\n  deploy","needsInput":false,"status":"idle"},)"
        R"({"command":"x","hidden":false,"name":"\u202eevil.exe","needsInput":false,"status":"idle"},)"
        R"({"command":"x","hidden":false,"name":"a\tb\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2068\u2069\u061c\u2028","needsInput":false,"status":"idle"}]}]})";
    const auto status = run({"status"}, forged);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(
        status.standardOutput,
        "shop\\u2067 — /home/me/shop\\u2029x (npm, in front)\n"
        "  ! “a\\x0ab” is already running.\n"
        "  lint\\x0a  test  succeeded\\x0a  deploy  idle\n"
        "  \\u202eevil.exe                idle\n"
        "  a\\x09b\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2068\\u2069\\u061c\\u2028  "
        "idle\n");

    // Zero-width characters too, so that no name passes for another; the joiners only where
    // they join nothing (between emoji they stay).
    const auto zeroWidth = run(
        {"status"},
        R"({"ok":true,"projects":[{"isFront":true,"isOpen":true,"name":"shop","packageManager":"npm",)"
        R"("path":"/p","scripts":[)"
        R"({"command":"x","hidden":false,"name":"d\u200bev\ufeff","needsInput":false,"status":"idle"},)"
        R"({"command":"x","hidden":false,"name":"\u2060de\u200dv\u200c","needsInput":false,"status":"idle"},)"
        R"({"command":"x","hidden":false,"name":"\ud83d\udc68\u200d\ud83d\udc69","needsInput":false,"status":"idle"}]}]})");
    // The zero-width space, the BOM, the word joiner and a stray joiner or non-joiner are escaped.
    // The joiner between the two emoji stays raw.
    EXPECT_EQ(zeroWidth.standardOutput, "shop — /p (npm, in front)\n"
                                        "  d\\u200bev\\ufeff        idle\n"
                                        "  \\u2060de\\u200dv\\u200c  idle\n"
                                        "  \U0001F468\u200d\U0001F469                      idle\n");

    // The name of a run, a note and an error are names too; the output keeps its line breaks
    // and tabs.
    const auto ran = run(
        {"output", "x"},
        R"({"ok":true,"note":"“\u202ex\n” hasn’t run.","run":{"needsInput":false,"output":"a\tb\nc","project":"p\n","projectPath":"/p","script":"x\u202e\t","status":"running"}})");
    // The script and project names in the header are escaped. The note follows on the next line,
    // before the output, which keeps its tab and line break.
    EXPECT_EQ(ran.standardOutput, "x\\u202e\\x09 in p\\x0a: running\n"
                                  "“\\u202ex\\x0a” hasn’t run.\n"
                                  "--- output ---\n"
                                  "a\tb\n"
                                  "c\n");
    const auto refused =
        run({"run", "x"}, R"({"ok":false,"error":"Can’t run “t\u0000\n\u202e”."})");
    // NUL prints as \x00, just like the other C0 controls.
    EXPECT_EQ(refused.standardError, "Can’t run “t\\x00\\x0a\\u202e”.\n");

    // JSON stays exactly as the application sent it.
    const auto json = run({"status", "--json"}, forged);
    // --json keeps the application's own JSON escapes and the raw U+202E.
    EXPECT_NE(json.standardOutput.find(R"(lint\n  test  succeeded\n  deploy)"), std::string::npos);
    EXPECT_NE(json.standardOutput.find("\u202e"), std::string::npos);
}
