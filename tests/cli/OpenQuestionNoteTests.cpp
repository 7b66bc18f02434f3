// What the command line says on a terminal while Ploverkit may be asking in its window
// whether to open a project: at once, that it may be asking and to answer there; and, when
// no answer came in time, that the question went unanswered. The application is a stand-in
// that answers the status of the project and then the request, or leaves the request
// unanswered as the application does while its question is up.
#include "ExecutableRunner.h"
#include "support/FakeAgentServer.h"

#include <gtest/gtest.h>

using namespace ploverkit::test;

namespace {

const std::string kNote = "Ploverkit may be asking in its window whether to open “shop”. Answer "
                          "there to go on.\n";

std::string statusAnswer(bool isOpen) {
    return R"({"ok":true,"projects":[{"isFront":false,"isOpen":)" +
           std::string(isOpen ? "true" : "false") +
           R"(,"name":"shop","path":"/somewhere/shop","scripts":[{"command":"vite","hidden":false,"name":"serve","needsInput":false,"status":"idle"}]}]})";
}

const std::string kRunAnswer =
    R"({"ok":true,"run":{"needsInput":false,"project":"shop","projectPath":"/somewhere/shop","script":"serve","status":"running"}})";
const std::string kNoProject =
    R"({"error":"There’s no package.json in /somewhere/shop or any folder above it.","ok":false})";

class OpenQuestionNote : public ::testing::Test {
protected:
    // Runs the words against a stand-in that gives `answers` in turn; `sent` gets the command
    // of each request it read.
    ExecutableResult run(const std::vector<std::string>& words,
                         const std::vector<std::string>& answers, ErrorStream errors,
                         std::map<std::string, std::string> environment = {}) {
        FakeAgentServer server(socketPath, answers);
        if (!server.isListening()) {
            ADD_FAILURE() << "the stand-in server could not listen at " << socketPath;
            return {};
        }
        environment["PLOVERKIT_AGENT_SOCKET"] = socketPath;
        const auto result = runExecutable(words, environment, folder.path(), errors);
        sent.clear();
        for (const std::string& line : server.receivedLines()) {
            const auto command = line.find(R"("command":")");
            sent.push_back(
                command == std::string::npos
                    ? line
                    : line.substr(command + 11, line.find('"', command + 11) - command - 11));
        }
        return result;
    }

    TemporaryFolder folder;
    const std::string socketPath = folder.path() + "/agent.sock";
    std::vector<std::string> sent;
};

} // namespace

// On a terminal, the status of the project tells whether the request may ask: only an open,
// run or restart of a project that isn't open, whose package.json loads and that lists the
// script. Requests that can't ask send no status first.
TEST_F(OpenQuestionNote, ATerminalIsToldAtOnceOnlyWhenTheRequestMayAsk) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> answers;
        bool noted;
        std::vector<std::string> sent;
    } cases[] = {
        {{"run", "serve"}, {statusAnswer(false), kRunAnswer}, true, {"status", "run"}},
        {{"restart", "serve"}, {statusAnswer(false), kRunAnswer}, true, {"status", "restart"}},
        {{"open"}, {statusAnswer(false), statusAnswer(true)}, true, {"status", "open"}},
        {{"run", "serve", "--json"}, {statusAnswer(false), kRunAnswer}, true, {"status", "run"}},
        {{"run", "serve"}, {statusAnswer(true), kRunAnswer}, false, {"status", "run"}},
        {{"run", "nosuch"}, {statusAnswer(false), kRunAnswer}, false, {"status", "run"}},
        {{"run", "serve"}, {kNoProject, kNoProject}, false, {"status", "run"}},
        {{"stop", "serve"}, {kRunAnswer}, false, {"stop"}},
        {{"wait", "serve"}, {kRunAnswer}, false, {"wait"}},
        {{"status"}, {statusAnswer(false)}, false, {"status"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.words[0] + " " + (item.words.size() > 1 ? item.words[1] : ""));
        const auto result = run(item.words, item.answers, ErrorStream::terminal);
        EXPECT_EQ(result.standardError.starts_with(kNote), item.noted) << result.standardError;
        EXPECT_EQ(sent, item.sent);
    }
}

// Without a terminal, nothing is said and nothing more is sent; the output stays as it was.
TEST_F(OpenQuestionNote, APipeIsToldNothing) {
    for (const auto& words :
         std::vector<std::vector<std::string>>{{"run", "serve"}, {"run", "serve", "--json"}}) {
        const auto result = run(words, {kRunAnswer}, ErrorStream::pipe);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(sent, std::vector<std::string>{"run"});
        const auto onTerminal =
            run(words, {statusAnswer(false), kRunAnswer}, ErrorStream::terminal);
        EXPECT_EQ(onTerminal.standardOutput, result.standardOutput);
    }
}

// The command's own time runs out while the question is up (shortened from five and a half
// minutes for the test): the terminal is told that the question went unanswered, not that
// the application didn't answer. A pipe, and the JSON answer, keep the transport's words.
TEST_F(OpenQuestionNote, ATimeOutOfSuchARequestSaysTheQuestionWentUnanswered) {
    const std::map<std::string, std::string> shortWait = {
        {"LD_PRELOAD", PLOVERKIT_SHORT_ANSWER_WAIT_LIBRARY}, {"PLOVERKIT_TEST_ANSWER_WAIT", "1"}};
    const auto onTerminal = run({"open"}, {statusAnswer(false), FakeAgentServer::kUnanswered},
                                ErrorStream::terminal, shortWait);
    EXPECT_EQ(onTerminal.status, 1);
    EXPECT_EQ(onTerminal.standardError,
              kNote + "The question in Ploverkit’s window about opening “shop” went unanswered.\n");

    const auto json =
        run({"run", "serve", "--json"}, {statusAnswer(false), FakeAgentServer::kUnanswered},
            ErrorStream::terminal, shortWait);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.standardError, kNote);
    EXPECT_EQ(json.standardOutput, R"({"error":"Ploverkit didn’t answer in time.","ok":false})"
                                   "\n");

    const auto onPipe = run({"open"}, {FakeAgentServer::kUnanswered}, ErrorStream::pipe, shortWait);
    EXPECT_EQ(onPipe.status, 1);
    EXPECT_EQ(onPipe.standardError, "Ploverkit didn’t answer in time.\n");
}
