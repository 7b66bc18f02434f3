// The command line against the real application under an X server: starting it, the open
// question answered by typing, runs of real npm scripts, and the application living on
// without the command that started it. Each test has its own display, home and socket, so
// they run side by side.
#include "AppUnderTest.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

// `serve` prints its port only in its output (the command line holds no "4001"), so a wait
// for the port cannot match the command echoed above the output. It also prints what it
// inherited of the start pipe's variable: nothing, as the command line's pipe is the
// application's alone.
const std::string kShop = R"({
  "name": "shop",
  "scripts": {
    "serve": "echo starting${PLOVERKIT_START_PIPE}; sleep 1; echo \"listening on port $((4000 + 1))\"; sleep 60",
    "ask": "printf 'Your na%s? ' me; read answer; echo \"hello, $answer\"",
    "fail": "echo broken; exit 3"
  }
})";

const std::string kNotRunningForStatus =
    "Ploverkit isn’t running, so nothing is running in it. Running a script starts it.\n";
const std::string kUnknownScript =
    "shop has no script named “nosuch”. Its scripts are: serve, ask, fail.\n";

// A loopback port that nothing listens on now.
int freeLoopbackPort() {
    const ploverkit::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!probe || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// The body of an HTTP GET of / on the loopback port, or "" when nothing answers.
std::string httpGet(int port) {
    const ploverkit::UniqueFd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!connection ||
        ::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {};
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    if (::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return {};
    std::string answer;
    char buffer[1024];
    for (ssize_t count; (count = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, std::size_t(count));
    const auto body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class ApplicationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
        shop = app.makeProject("shop", kShop);
    }

    ExecutableResult run(const std::vector<std::string>& words) const {
        return app.run(words, shop);
    }

    // Runs the words, answering the open question that they raise with `key`.
    ExecutableResult runAnswering(const std::vector<std::string>& words,
                                  const std::string& key) const {
        auto command = app.start(words, shop);
        EXPECT_TRUE(app.answerOpenQuestion(key)) << "no open question for " << words[0];
        EXPECT_TRUE(command->waitFor(120s)) << words[0] << " did not end";
        return command->result();
    }

    // Polls `status` until the script's line reads `state`.
    bool waitForScriptState(const std::string& script, const std::string& state) const {
        return app.waitForStatusLine(shop, script + "  " + state);
    }

    AppUnderTest app;
    std::string shop;
};

} // namespace

TEST_F(ApplicationEndToEnd, OnlyRunRestartAndOpenStartTheApplication) {
    const auto status = run({"status"});
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.standardError, kNotRunningForStatus);
    EXPECT_TRUE(app.applicationProcesses().empty()) << "status started the application";

    // A script the closed project does not have is refused without asking to open it.
    for (const char* command : {"restart", "run"}) {
        const auto result = run({command, "nosuch"});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.standardError, kUnknownScript) << command;
        EXPECT_EQ(result.standardOutput, "") << command;
        EXPECT_TRUE(app.applicationPid()) << command << " did not start the application";
        EXPECT_FALSE(app.isQuestionShown()) << command;
        if (std::string(command) == "restart") {
            ASSERT_TRUE(app.quitApplication());
        }
    }

    const auto nothingOpen = run({"status"});
    EXPECT_EQ(nothingOpen.status, 0);
    EXPECT_EQ(nothingOpen.standardOutput, "No projects are open in Ploverkit.\n");
    const auto nothingOpenJson = run({"status", "--json"});
    EXPECT_EQ(nothingOpenJson.standardOutput, "{\"ok\":true,\"projects\":[]}\n");

    const auto closedFolder = run({"status", "-p", "."});
    EXPECT_EQ(closedFolder.status, 0);
    EXPECT_EQ(closedFolder.standardOutput,
              "shop isn’t open in Ploverkit. Running one of its scripts asks to open it.\n"
              "shop — " +
                  shop +
                  " (npm, not open)\n"
                  "  serve  idle\n"
                  "  ask    idle\n"
                  "  fail   idle\n");

    ASSERT_TRUE(app.quitApplication());
    const auto opened = runAnswering({"open"}, "Return");
    EXPECT_EQ(opened.status, 0) << opened.standardError;
    EXPECT_EQ(opened.standardOutput, "shop — " + shop +
                                         " (npm, in front)\n"
                                         "  serve  idle\n"
                                         "  ask    idle\n"
                                         "  fail   idle\n");
}

TEST_F(ApplicationEndToEnd, RunsOfAnOpenedProjectThroughTheCommandLine) {
    const auto serve = runAnswering({"run", "serve", "--until", "port [0-9]+"}, "Return");
    EXPECT_EQ(serve.status, 0) << serve.standardError;
    EXPECT_TRUE(firstLine(serve.standardOutput)
                    .starts_with("serve in shop: running (its output matched after "))
        << serve.standardOutput;
    EXPECT_NE(serve.standardOutput.find("\n--- output ---\n"), std::string::npos);
    EXPECT_NE(serve.standardOutput.find("\nlistening on port 4001"), std::string::npos);

    const auto ask = run({"run", "ask", "--until", "your name\\?"});
    EXPECT_EQ(ask.status, 0) << ask.standardError;
    EXPECT_TRUE(firstLine(ask.standardOutput).starts_with("ask in shop: running"))
        << ask.standardOutput;
    EXPECT_NE(ask.standardOutput.find("\nYour name?"), std::string::npos) << ask.standardOutput;

    const auto typed = run({"input", "ask", "Bob"});
    EXPECT_EQ(typed.status, 0) << typed.standardError;
    const auto waited = run({"wait", "ask"});
    EXPECT_EQ(waited.status, 0) << waited.standardError;
    EXPECT_EQ(firstLine(waited.standardOutput), "ask in shop: finished successfully");
    EXPECT_NE(waited.standardOutput.find("\nhello, Bob\n"), std::string::npos)
        << waited.standardOutput;

    // An ok answer whose run failed within the wait still ends with status 1.
    const auto failed = run({"run", "fail"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.standardError, "");
    EXPECT_EQ(firstLine(failed.standardOutput), "fail in shop: failed with exit code 3");
    const auto failedJson = run({"wait", "fail", "--json"});
    EXPECT_EQ(failedJson.status, 1);
    ASSERT_TRUE(failedJson.standardOutput.ends_with("}\n"));
    EXPECT_EQ(failedJson.standardOutput.find('\n'), failedJson.standardOutput.size() - 1)
        << "JSON on more than one line";
    const auto answer = nlohmann::json::parse(failedJson.standardOutput);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["run"]["status"], "failed");
    EXPECT_EQ(answer["run"]["exitCode"], 3);
    EXPECT_EQ(answer["run"]["waitResult"], "exited");

    const auto status = run({"status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.standardOutput, "shop — " + shop +
                                         " (npm, in front)\n"
                                         "  serve  running\n"
                                         "  ask    succeeded\n"
                                         "  fail   failed (exit 3)\n");

    const auto output = run({"output", "serve"});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(firstLine(output.standardOutput), "serve in shop: running");
    EXPECT_NE(output.standardOutput.find("\nstarting\nlistening on port 4001"), std::string::npos)
        << output.standardOutput;

    const auto stopped = run({"stop", "serve"});
    EXPECT_EQ(stopped.status, 0) << stopped.standardError;
    EXPECT_EQ(firstLine(stopped.standardOutput), "serve in shop: stopped");
    EXPECT_TRUE(waitForScriptState("serve", "stopped"));
}

TEST_F(ApplicationEndToEnd, ADeclinedQuestionOpensNothing) {
    const auto declined = runAnswering({"run", "serve"}, "Escape");
    EXPECT_EQ(declined.status, 1);
    EXPECT_EQ(declined.standardOutput, "");
    EXPECT_EQ(declined.standardError, "The user chose not to open “shop” in Ploverkit.\n");

    const auto status = run({"status"});
    EXPECT_EQ(status.standardOutput, "No projects are open in Ploverkit.\n");
}

TEST_F(ApplicationEndToEnd, TheApplicationOutlivesTheCommandThatStartedIt) {
    auto command = app.start({"run", "serve", "--wait", "60"}, shop);
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(waitForScriptState("serve", "running"));
    const auto application = app.applicationPid();
    ASSERT_TRUE(application);
    // A session apart from the command's, whose hang-up and interrupt cannot reach it.
    EXPECT_NE(::getsid(*application), ::getsid(command->pid()));
    EXPECT_NE(::getpgid(*application), command->pid());

    // As a closed terminal would: hang up the command's group, then make sure it is gone.
    command->signalGroup(SIGHUP);
    if (!command->waitFor(5s))
        command->signalGroup(SIGKILL);
    ASSERT_TRUE(command->waitFor(30s));

    // Given time to end by the hang-up, it does not.
    EXPECT_FALSE(app.waitUntilEnded(*application, 500ms)) << "the hang-up ended the application";
    EXPECT_EQ(app.applicationPid(), application);
    const auto status = run({"status"});
    EXPECT_NE(status.standardOutput.find("\n  serve  running\n"), std::string::npos)
        << status.standardOutput;
}

TEST_F(ApplicationEndToEnd, TwoRunsAtOnceStartOneApplication) {
    auto first = app.start({"run", "nosuch"}, shop);
    auto second = app.start({"run", "nosuch"}, shop);
    for (auto* command : {first.get(), second.get()}) {
        ASSERT_TRUE(command->waitFor(120s));
        EXPECT_EQ(command->result().status, 1);
        EXPECT_EQ(command->result().standardError, kUnknownScript);
    }
    // A second copy, if one was started, finds the first holding the socket and exits.
    auto processes = app.applicationProcesses();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (processes.size() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        processes = app.applicationProcesses();
    }
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(app.applicationPid(), processes.front());
}

// A quiet server (it prints one line, then nothing) outlives nothing: when the application
// is killed outright, the kernel hangs up the run's terminal and the server ends, so the
// next run of it serves on the same port. Its command holds the text it prints, so the
// wait's match also shows that it came from the server, once it listened.
TEST_F(ApplicationEndToEnd, AKilledApplicationLeavesNoRunBehind) {
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string web = app.makeProject(
        "web", R"({"name": "web", "scripts": {"serve": "node -e \"require('http'))"
               R"(.createServer((q, s) => s.end('served')).listen()" +
                   std::to_string(port) + R"(, '127.0.0.1', () => console.log('listening on )" +
                   address + R"('))\""}})");

    const auto runServer = [&] {
        auto command = app.start({"run", "serve", "--until", "127\\.0\\.0\\.1:[0-9]+"}, web);
        // The project may be reopened with the application, or asked about again.
        while (!command->waitFor(100ms)) {
            if (app.isQuestionShown()) {
                EXPECT_TRUE(app.answerOpenQuestion("Return"));
            }
        }
        return command->result();
    };

    const auto first = runServer();
    ASSERT_EQ(first.status, 0) << first.standardError;
    EXPECT_TRUE(firstLine(first.standardOutput)
                    .starts_with("serve in web: running (its output matched after "))
        << first.standardOutput;
    EXPECT_EQ(httpGet(port), "served");

    const auto application = app.applicationPid();
    ASSERT_TRUE(application);
    ASSERT_EQ(::kill(*application, SIGKILL), 0);
    // Its socket accepts connections, and resets them, until the last thread has ended.
    ASSERT_TRUE(app.waitUntilEnded(*application, 60s));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto left = app.processesInFolders();
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        left = app.processesInFolders();
    }
    EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << left.front();
    EXPECT_EQ(httpGet(port), "");

    const auto second = runServer();
    ASSERT_EQ(second.status, 0) << second.standardError;
    EXPECT_TRUE(firstLine(second.standardOutput)
                    .starts_with("serve in web: running (its output matched after "))
        << second.standardOutput;
    EXPECT_EQ(httpGet(port), "served");
}

TEST_F(ApplicationEndToEnd, ASecondLaunchBringsTheClosedWindowBack) {
    // A command starts the application, which shows its window.
    EXPECT_EQ(run({"run", "nosuch"}).status, 1);
    const auto application = app.applicationPid();
    ASSERT_TRUE(application);
    ASSERT_TRUE(app.waitForMainWindow(true, 60s));
    ASSERT_TRUE(app.closeMainWindow()) << "the window did not close";

    // Launched again, as from the desktop entry: the running copy shows its window, and
    // the second copy leaves once it has.
    const auto second = run({});
    EXPECT_EQ(second.status, 0) << second.standardError;
    EXPECT_EQ(second.standardError, "");
    EXPECT_TRUE(app.waitForMainWindow(true, 60s)) << "the window did not come back";
    EXPECT_EQ(app.applicationProcesses(), std::vector<pid_t>{*application});
}

TEST_F(ApplicationEndToEnd, TheQuestionGoesWithTheAgentThatAsked) {
    auto command = app.start({"run", "serve"}, shop);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!app.isQuestionShown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(app.isQuestionShown());

    // The agent gives up, as one whose own time limit ran out.
    command->signalGroup(SIGKILL);
    ASSERT_TRUE(command->waitFor(30s));
    const auto gone = std::chrono::steady_clock::now() + 30s;
    while (app.isQuestionShown() && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(app.isQuestionShown()) << "the question stayed on the screen";
    EXPECT_EQ(run({"status"}).standardOutput, "No projects are open in Ploverkit.\n");
}

// An agent whose own time runs out while the question is up (shortened from five and a half
// minutes for the test), alone or with another request that joined the question: once they
// have all gone, a new request for the folder asks again at once.
TEST_F(ApplicationEndToEnd, AfterRequestsRanOutOfTimeOnTheQuestionANewRequestAsksAgain) {
    const auto library = std::string("LD_PRELOAD=") + PLOVERKIT_SHORT_ANSWER_WAIT_LIBRARY;
    const auto waitFor = [&](int seconds) {
        return std::vector<std::string>{library,
                                        "PLOVERKIT_TEST_ANSWER_WAIT=" + std::to_string(seconds)};
    };
    // The application runs before the first question; a refused run starts it.
    EXPECT_EQ(run({"run", "nosuch"}).status, 1);
    ASSERT_TRUE(app.applicationPid());

    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "with a request that joined" : "alone");
        auto opening = app.start({"open"}, shop, waitFor(3));
        ASSERT_TRUE(app.waitForQuestion(60s));
        std::unique_ptr<ChildCommand> joining;
        if (joined)
            joining = app.start({"run", "serve"}, shop, waitFor(6));
        ASSERT_TRUE(opening->waitFor(60s));
        EXPECT_EQ(opening->result().standardError, "Ploverkit didn’t answer in time.\n");
        if (joining) {
            ASSERT_TRUE(joining->waitFor(60s));
            EXPECT_EQ(joining->result().standardError, "Ploverkit didn’t answer in time.\n");
        }
        const auto gone = std::chrono::steady_clock::now() + 30s;
        while (app.isQuestionShown() && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(app.isQuestionShown()) << "the question stayed without anyone waiting";

        auto again = app.start({"run", "serve", "--wait", "1"}, shop);
        EXPECT_TRUE(app.waitForQuestion(30s)) << "the next request asked nothing";
        EXPECT_TRUE(app.answerOpenQuestion("Escape"));
        ASSERT_TRUE(again->waitFor(60s));
        EXPECT_EQ(again->result().standardError,
                  "The user chose not to open “shop” in Ploverkit.\n");
    }
}

// A question out of sight comes back when another request for its folder joins it.
TEST_F(ApplicationEndToEnd, ARequestThatJoinsTheQuestionBringsItBackIntoSight) {
    ASSERT_TRUE(app.startWindowManager());
    EXPECT_EQ(run({"run", "nosuch"}).status, 1);
    auto opening = app.start({"open"}, shop);
    ASSERT_TRUE(app.waitForQuestion(60s));
    ASSERT_TRUE(app.minimizeQuestion());

    auto running = app.start({"run", "serve", "--wait", "1"}, shop);
    EXPECT_TRUE(app.waitForQuestion(30s)) << "the question stayed out of sight";
    EXPECT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(opening->waitFor(60s));
    EXPECT_EQ(opening->result().status, 0) << opening->result().standardError;
    ASSERT_TRUE(running->waitFor(60s));
    EXPECT_EQ(running->result().status, 0) << running->result().standardError;
    EXPECT_EQ(firstLine(running->result().standardOutput),
              "serve in shop: running (still running after 1s)")
        << running->result().standardOutput;
}

// `npm pkg set` rewrites package.json in place (the same file); the open project notices,
// and the new script runs at once through the command line.
TEST_F(ApplicationEndToEnd, AScriptAddedInPlaceByNpmRunsThroughTheCommandLine) {
    const auto opened = runAnswering({"open"}, "Return");
    ASSERT_EQ(opened.status, 0) << opened.standardError;
    const auto refused = run({"run", "another"});
    EXPECT_EQ(refused.status, 1);

    struct stat before {};
    ASSERT_EQ(::stat((shop + "/package.json").c_str(), &before), 0);
    std::vector<std::string> environment = currentEnvironment();
    environment.push_back("npm_config_update_notifier=false");
    const auto set =
        runChildCommand({"/usr/bin/env", "npm", "pkg", "set", "scripts.another=echo another one"},
                        environment, shop, 60s);
    ASSERT_EQ(set.status, 0) << set.standardError;
    struct stat after {};
    ASSERT_EQ(::stat((shop + "/package.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "npm replaced the file instead of writing it";

    ASSERT_TRUE(waitForScriptState("another", "idle")) << run({"status"}).standardOutput;
    const auto another = run({"run", "another"});
    EXPECT_EQ(another.status, 0) << another.standardError;
    EXPECT_EQ(firstLine(another.standardOutput), "another in shop: finished successfully")
        << another.standardOutput;
    EXPECT_NE(another.standardOutput.find("\nanother one\n"), std::string::npos)
        << another.standardOutput;
}

// A copy that cannot accept agents (a file that is no socket holds the socket's path) tells
// the command line why and leaves at once, so runs never pile up copies without agents.
TEST_F(ApplicationEndToEnd, ACopyThatCannotAcceptAgentsSaysWhyAndLeaves) {
    {
        std::ofstream blocker(app.socketPath());
        blocker << "not a socket";
    }
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        const auto result = run({"run", "serve"});
        EXPECT_EQ(result.status, 1) << attempt;
        EXPECT_EQ(result.standardError,
                  "Ploverkit couldn’t accept agents: bind failed: Address already in use\n")
            << attempt;
        // Before, the command line waited out its 20 s for a socket that never came.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << attempt;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!app.applicationProcesses().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(app.applicationProcesses().empty()) << attempt;
    }
}
