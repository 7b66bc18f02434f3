#include "cli/ExecutableRunner.h"
#include "cli/HoldingAgentServer.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX defines this but no header declares it; it is read to copy this process's environment when
// a test supplies none.
extern char** environ;

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using MCPSession = ploverkit::test::ExecutableResult;

// `environment`, or this process's own, with PLOVERKIT_AGENT_SOCKET at `socketPath`.
std::vector<std::string>
serverEnvironment(const std::string& socketPath,
                  const std::optional<std::vector<std::string>>& environment = std::nullopt) {
    // An inherited PLOVERKIT_AGENT_SOCKET is dropped so the one appended below is the only one. A
    // supplied list is taken as it stands, unfiltered.
    std::vector<std::string> entries;
    if (environment)
        entries = *environment;
    else
        for (char** entry = environ; *entry; ++entry)
            if (!std::string(*entry).starts_with("PLOVERKIT_AGENT_SOCKET="))
                entries.emplace_back(*entry);
    // Appended last, so an inherited PLOVERKIT_AGENT_SOCKET=/elsewhere can never point the server
    // away from the test's own socket.
    entries.push_back("PLOVERKIT_AGENT_SOCKET=" + socketPath);
    return entries;
}

// Runs `ploverkit mcp` with PLOVERKIT_AGENT_SOCKET at `socketPath`, writes `input` and closes
// standard input. With `readOutput` false its standard output is closed from the start,
// as by a client that went away. `environment`, when given, is all the server gets
// besides the socket variable; otherwise it inherits this process's.
MCPSession runMCP(const std::string& input, const std::string& socketPath, bool readOutput = true,
                  const std::optional<std::vector<std::string>>& environment = std::nullopt) {
    // `envp` points into the buffers of `entries`, so `entries` must stay alive until posix_spawn
    // has returned.
    std::vector<std::string> entries = serverEnvironment(socketPath, environment);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ploverkit::test::kExecutable;
    std::string word = "mcp";
    // posix_spawn takes `char* const[]`, so the strings are copied into local buffers that can
    // give writable pointers.
    char* argv[] = {program.data(), word.data(), nullptr};

    // O_CLOEXEC keeps every pipe end out of the child apart from the copies made at 0, 1 and 2.
    // That is why closing `in[1]` gives the server end-of-file, and why the child's exit ends the
    // parent's reads.
    int in[2], out[2], err[2];
    MCPSession session;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return session;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so kExecutable must be a path. It returns an error number
    // rather than setting errno.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // With no reader left on its standard output, every answer the server writes meets a closed
    // pipe. AClientThatClosesItsEndDoesNotKillTheServer checks that it still exits with 0.
    if (!readOutput) {
        ::close(out[0]);
        // Marks the descriptor as already closed before it goes to collectUntilExit.
        out[0] = -1;
    }
    // On a failed spawn the returned session is the default-constructed one, with nothing
    // collected.
    if (spawned != 0) {
        ::close(in[1]);
        return session;
    }
    // The input is small enough for the pipe's buffer.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);

    // Standard input is already closed at this point, so a server that exits at end-of-input can
    // finish while its output is drained.
    ploverkit::test::collectUntilExit(pid, out[0], err[0], session);
    return session;
}

// Gives each test a fresh folder from mkdtemp and removes it with everything in it afterwards. The
// error_code overload keeps a failed removal from throwing out of the destructor.
class MCPExecutable : public ::testing::Test {
protected:
    MCPExecutable() {
        std::string pattern = (fs::temp_directory_path() / "ploverkit-mcp-cli-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, which is why it gets
        // `pattern.data()` and not a copy.
        folder_ = ::mkdtemp(pattern.data());
    }
    ~MCPExecutable() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The socket sits inside the test's own folder, so tests that run at the same time never share
    // a socket.
    std::string socketPath() const { return (folder_ / "agent.sock").string(); }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
};

// The stdio transport reads one message per line. dump() without indentation emits no newlines, so
// each message stays on one line.
std::string line(const json& message) {
    return message.dump() + "\n";
}

// This process's environment with a display named in it, whatever the test runs under.
std::vector<std::string> withDisplay() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("PLOVERKIT_AGENT_SOCKET=") && !text.starts_with("DISPLAY=") &&
            !text.starts_with("QT_QPA_PLATFORM="))
            entries.push_back(text);
    }
    entries.push_back("DISPLAY=:0");
    return entries;
}

} // namespace

// Four messages go in, but notifications/initialized is a notification, so exactly three answers
// are expected.
TEST_F(MCPExecutable, AnswersOverStandardStreamsWhileTheApplicationIsNotRunning) {
    const std::string input =
        line({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params",
               {{"protocolVersion", "2025-06-18"},
                {"capabilities", json::object()},
                {"clientInfo", {{"name", "test-client"}, {"version", "1.0"}}}}}}) +
        line({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}) +
        line({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}}) +
        line({{"jsonrpc", "2.0"},
              {"id", 3},
              {"method", "tools/call"},
              {"params", {{"name", "status"}, {"arguments", json::object()}}}});
    // Nothing listens at socketPath(), which is what makes the status call report that the
    // application is not running.
    const MCPSession session = runMCP(input, socketPath(), true, withDisplay());
    EXPECT_EQ(session.status, 0) << session.standardError;

    std::vector<json> answers;
    std::size_t start = 0;
    // Splits standard output at each newline. A parse failure returns a discarded value instead of
    // throwing, and is_object() rejects that.
    for (std::size_t end; (end = session.standardOutput.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const json answer =
            json::parse(session.standardOutput.substr(start, end - start), nullptr, false);
        ASSERT_TRUE(answer.is_object()) << session.standardOutput;
        EXPECT_EQ(answer.at("jsonrpc"), "2.0");
        answers.push_back(answer);
    }
    // `start` reaches the size only when the output ends in a newline. For "a\nb" the loop stops
    // with start 2 against size 3.
    EXPECT_EQ(start, session.standardOutput.size()) << "nothing but whole JSON lines";
    ASSERT_EQ(answers.size(), 3u) << session.standardOutput;

    EXPECT_EQ(answers[0].at("id"), 1);
    EXPECT_EQ(answers[0].at("result").at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(answers[0].at("result").at("serverInfo").at("name"), "ploverkit");
    EXPECT_EQ(answers[1].at("id"), 2);
    // The tools list must hold exactly eight entries.
    EXPECT_EQ(answers[1].at("result").at("tools").size(), 8u);
    EXPECT_EQ(answers[2].at("id"), 3);
    EXPECT_EQ(
        answers[2].at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit isn’t running, so nothing is running in it. Running a script starts it."}],"isError":true})"));
}

// Three calls with ids 0, 1 and 2; the middle one is a ping, the others are status calls that
// carry no arguments object.
TEST_F(MCPExecutable, AClientThatClosesItsEndDoesNotKillTheServer) {
    std::string input;
    for (int id = 0; id < 3; ++id)
        input += line({{"jsonrpc", "2.0"},
                       {"id", id},
                       {"method", id == 1 ? "ping" : "tools/call"},
                       {"params", {{"name", "status"}}}});
    // With readOutput false, all three answers are written to a pipe nobody reads, and the server
    // must still exit with 0.
    const MCPSession session = runMCP(input, socketPath(), /*readOutput=*/false);
    EXPECT_EQ(session.status, 0) << session.standardError;
}

// The project needs a package.json listing `dev`, and `home` gives HOME an existing folder to
// point at.
TEST_F(MCPExecutable, WithoutADisplayARunAnswersAtOnceWithTheReason) {
    const fs::path project = folder() / "shop";
    fs::create_directories(project);
    fs::create_directories(folder() / "home");
    std::ofstream(project / "package.json") << R"({"scripts": {"dev": "echo dev"}})";
    const std::string input = line(
        {{"jsonrpc", "2.0"},
         {"id", 1},
         {"method", "tools/call"},
         {"params",
          {{"name", "run_script"}, {"arguments", {{"script", "dev"}, {"project", project}}}}}});
    // An agent's MCP server often gets little more than HOME and PATH.
    const auto started = std::chrono::steady_clock::now();
    // The list holds no DISPLAY or WAYLAND_DISPLAY, which is the reason the expected answer names.
    const MCPSession session = runMCP(
        input, socketPath(), true,
        std::vector<std::string>{"HOME=" + (folder() / "home").string(), "PATH=/usr/bin:/bin"});
    // The ten-second bound checks that the answer comes without waiting for a start that cannot
    // happen.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(session.status, 0);
    // The agent reads the reason in the tool's result, and nothing that contradicts it.
    EXPECT_EQ(session.standardError, "");
    // The whole output is parsed as one value, so it must hold exactly one answer. Trailing
    // newline whitespace is allowed by the parser.
    const json answer = json::parse(session.standardOutput, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << session.standardOutput;
    EXPECT_EQ(
        answer.at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit couldn’t start: there’s no display for its window (neither DISPLAY nor WAYLAND_DISPLAY is set)."}],"isError":true})"));
}

// The environment the official SDK gives a server it starts: no display among it. Its status
// answer can't promise that a run starts the application, which no run here could.
TEST_F(MCPExecutable, StartedWithTheSDKsEnvironmentTheNotRunningAnswerSaysToOpenTheApplication) {
    fs::create_directories(folder() / "home");
    const std::string input = line({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", "status"}}}});
    // This is what the server gets in full besides the socket variable. It names no display, so
    // the status answer must ask for the application to be opened on the desktop.
    const MCPSession session = runMCP(input, socketPath(), true,
                                      std::vector<std::string>{
                                          "HOME=" + (folder() / "home").string(),
                                          "PATH=/usr/bin:/bin",
                                          "SHELL=/bin/sh",
                                          "TERM=xterm-256color",
                                          "USER=someone",
                                      });
    EXPECT_EQ(session.status, 0) << session.standardError;
    const json answer = json::parse(session.standardOutput, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << session.standardOutput;
    EXPECT_EQ(
        answer.at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit isn’t running, so nothing is running in it. Open Ploverkit on the desktop first: it can’t be started from here, where there’s no display."}],"isError":true})"));
}

namespace {

// `ploverkit mcp` kept running, written to and read from line by line.
class MCPProcess {
public:
    // Standard error is not redirected, so the child writes to the test's own. If a pipe cannot be
    // made, the descriptors and pid stay -1 and every later write fails.
    explicit MCPProcess(const std::string& socketPath) {
        std::vector<std::string> entries = serverEnvironment(socketPath);
        std::vector<char*> envp;
        for (auto& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = ploverkit::test::kExecutable;
        std::string word = "mcp";
        char* argv[] = {program.data(), word.data(), nullptr};
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // pid_ is reset on failure so the destructor never kills an unrelated pid.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the child's input and the read end of its output.
        input_ = in[1];
        output_ = out[0];
    }
    // Input is closed before the kill, and the child is reaped so no zombie is left. After
    // exitStatus has reaped it, pid_ is -1 and nothing is killed.
    ~MCPProcess() {
        closeInput();
        if (output_ >= 0)
            ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // A blocking pipe write can wait until the server reads, so the 1 MiB chunks in the oversized
    // test go through whole. It returns true only when every byte was written.
    bool write(const std::string& bytes) {
        return ::write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Safe to call twice. Closing gives the server end-of-file, after which the tests expect it to
    // answer what is outstanding and exit 0.
    void closeInput() {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }

    // The next answer line, or null when none came within `limit`.
    json readAnswer(std::chrono::milliseconds limit) {
        // Bytes after the first newline stay in buffer_ for the next call. A line that fails to
        // parse comes back as a discarded value, not null. Null means a timeout, end-of-file or a
        // read error.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                json answer = json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                return answer;
            }
            // Recomputed on every pass, so several partial reads together still stay within
            // `limit`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{output_, POLLIN, 0};
            // This check comes before poll because a negative timeout would make poll wait
            // forever. Truncation turns 0.7 ms left into 0, which gives null.
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return nullptr;
            char chunk[4096];
            const ssize_t count = ::read(output_, chunk, sizeof chunk);
            if (count <= 0)
                return nullptr;
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    pid_t pid() const { return pid_; }

    // The exit status once the process ends within `limit`, else -1.
    int exitStatus(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    // The fields are -1 until the spawn succeeds, and -1 again once closed or reaped.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

} // namespace

// More waits than run at once must not stop the server reading: a ping after them is
// answered while every wait still waits, and each wait is answered once the app answers.
TEST_F(MCPExecutable, APingIsAnsweredPromptlyBehindAHundredSlowWaits) {
    ploverkit::test::HoldingAgentServer app(socketPath(), R"({"ok":true,"note":"waited"})");
    ASSERT_TRUE(app.isListening());
    MCPProcess mcp(socketPath());
    std::string calls;
    for (int id = 1; id <= 100; ++id)
        calls += line({{"jsonrpc", "2.0"},
                       {"id", id},
                       {"method", "tools/call"},
                       {"params",
                        {{"name", "wait_for_script"},
                         {"arguments", {{"script", "dev"}, {"wait_seconds", 600}}}}}});
    ASSERT_TRUE(mcp.write(calls));
    // Let the calls that run at once reach the application and wait there.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app.heldCount() < 64 && std::chrono::steady_clock::now() < settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(app.heldCount(), 64);

    const auto sent = std::chrono::steady_clock::now();
    // The string id must be echoed exactly in the pong.
    ASSERT_TRUE(mcp.write(line({{"jsonrpc", "2.0"}, {"id", "ping"}, {"method", "ping"}})));
    // The read may take up to 20 s so a lost pong fails cleanly, but the check below demands an
    // answer in under 5 s.
    const json pong = mcp.readAnswer(std::chrono::seconds(20));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(pong, json::parse(R"({"jsonrpc":"2.0","id":"ping","result":{}})"));
    // Generous for a loaded machine; before, the ping waited until a wait ended.
    EXPECT_LT(waited, std::chrono::seconds(5));

    app.release();
    mcp.closeInput();
    std::vector<int> ids;
    // Answers may arrive in any order. Sorting and comparing against 1..100 checks that each id is
    // answered exactly once.
    for (int count = 0; count < 100; ++count) {
        const json answer = mcp.readAnswer(std::chrono::seconds(30));
        ASSERT_TRUE(answer.is_object()) << count << " answers";
        EXPECT_EQ(answer.at("result").at("isError"), false);
        ids.push_back(answer.at("id").get<int>());
    }
    std::sort(ids.begin(), ids.end());
    for (int id = 1; id <= 100; ++id)
        EXPECT_EQ(ids[id - 1], id);
    EXPECT_EQ(mcp.exitStatus(std::chrono::seconds(20)), 0);
}

// Hostile lines get the parse error and the server goes on; none of them ends it.
TEST_F(MCPExecutable, MalformedMessagesAreParseErrorsNotCrashes) {
    // Five lines: a number beyond double range, a byte that is invalid UTF-8, 300000 unclosed
    // brackets, a call whose argument overflows, and a valid ping. The first four must each get a
    // parse error.
    const std::string input =
        std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping","x":1e400})") + "\n" +
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"x\":\"\xff\"}" + "\n" +
        std::string(300'000, '[') + "\n" +
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"status","arguments":{"project":-1e999}}})" +
        "\n" + R"({"jsonrpc":"2.0","id":4,"method":"ping"})" + "\n";
    const MCPSession session = runMCP(input, socketPath());
    EXPECT_EQ(session.status, 0) << session.standardError;
    // A parse error carries id null, since no id could be read.
    const std::string parseError =
        R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    std::vector<std::string> answers;
    std::size_t start = 0;
    // Each answer is reparsed and dumped, so its keys come out in nlohmann's sorted order whatever
    // order the server wrote. A line that does not parse throws and fails the test.
    for (std::size_t end; (end = session.standardOutput.find('\n', start)) != std::string::npos;
         start = end + 1)
        answers.push_back(json::parse(session.standardOutput.substr(start, end - start)).dump());
    EXPECT_EQ(answers, (std::vector<std::string>{parseError, parseError, parseError, parseError,
                                                 R"({"id":4,"jsonrpc":"2.0","result":{}})"}));
}

namespace {

// Builds a tools/call message, with the tool's arguments nested under params.
json toolCall(const json& id, const std::string& tool, const json& arguments) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", arguments}}}};
}

// When there is no result, the answer itself comes back as text, so a failed expectation shows it
// instead of throwing on a missing key.
std::string resultText(const json& answer) {
    if (!answer.is_object() || !answer.contains("result"))
        return "no result: " + answer.dump();
    return answer["result"]["content"][0]["text"].get<std::string>();
}

// The peak resident memory of `pid` in KiB, from /proc.
long peakMemoryKiB(pid_t pid) {
    // The line reads like "VmHWM:   12345 kB". atol skips the spaces and stops at the next one,
    // giving 12345. An unreadable file or a missing line gives -1.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string entry; std::getline(status, entry);)
        if (entry.starts_with("VmHWM:"))
            return std::atol(entry.c_str() + 6);
    return -1;
}

} // namespace

// Reading calls have their own threads, so they answer while every place for waits is
// taken; waits beyond the running ones queue only up to a bound and past it are refused.
TEST_F(MCPExecutable, ReadingCallsPassWaitsAndWaitsPastTheBoundAreRefused) {
    // The third argument picks out requests with command status or output. The later check that
    // heldCount stays at 64 across the status and read_output calls relies on those not being
    // held.
    ploverkit::test::HoldingAgentServer app(
        socketPath(), R"({"ok":true,"note":"answered"})", [](const std::string& request) {
            return request.find(R"("command":"status")") != std::string::npos ||
                   request.find(R"("command":"output")") != std::string::npos;
        });
    ASSERT_TRUE(app.isListening());
    MCPProcess mcp(socketPath());
    // 64 run, 256 wait their turn, and the last three find no place.
    constexpr int kWaits = 64 + 256 + 3;
    std::string calls;
    for (int id = 1; id <= kWaits; ++id)
        calls += line(toolCall(id, "wait_for_script", {{"script", "dev"}, {"wait_seconds", 600}}));
    ASSERT_TRUE(mcp.write(calls));
    for (int id = kWaits - 2; id <= kWaits; ++id) {
        const json refused = mcp.readAnswer(std::chrono::seconds(30));
        EXPECT_EQ(refused.value("id", 0), id) << refused.dump();
        EXPECT_EQ(resultText(refused),
                  "Too many calls are waiting for Ploverkit; try again once some have answered.");
        EXPECT_EQ(refused["result"]["isError"], true);
    }
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.heldCount() < 64 && std::chrono::steady_clock::now() < settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(app.heldCount(), 64);

    // Each tool's name doubles as its request id, so the answer's id tells which call it belongs
    // to.
    for (const auto& [tool, arguments] :
         {std::pair<std::string, json>{"status", json::object()},
          std::pair<std::string, json>{"read_output", {{"script", "dev"}}}}) {
        ASSERT_TRUE(mcp.write(line(toolCall(tool, tool, arguments))));
        const json answer = mcp.readAnswer(std::chrono::seconds(20));
        EXPECT_EQ(answer.value("id", ""), tool) << answer.dump();
        EXPECT_EQ(answer["result"]["isError"], false) << answer.dump();
    }
    EXPECT_EQ(app.heldCount(), 64);

    app.release();
    mcp.closeInput();
    int answered = 0;
    while (mcp.readAnswer(std::chrono::seconds(30)).is_object())
        ++answered;
    // 320 answers are expected, the 64 that ran plus the 256 queued; the three refusals were read
    // earlier. The loop stops at the first non-object, meaning end-of-file or a timeout.
    EXPECT_EQ(answered, kWaits - 3);
    EXPECT_EQ(mcp.exitStatus(std::chrono::seconds(20)), 0);
}

// A line far past what any request may hold is dropped as it arrives, not kept whole, and a
// call whose request would not fit the socket is refused before anything is sent.
TEST_F(MCPExecutable, OversizedLinesAndRequestsAreRefusedWithTheReason) {
    // Released before the server starts, so any request that reaches it is answered at once.
    ploverkit::test::HoldingAgentServer app(socketPath(), R"({"ok":true})");
    ASSERT_TRUE(app.isListening());
    app.release();
    MCPProcess mcp(socketPath());
    // 200 writes of 1 MiB with no newline make a single 200 MiB line.
    const std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(mcp.write(chunk));
    // The newline ends the huge line, and a ping follows it on a line of its own.
    ASSERT_TRUE(mcp.write("\n" + line({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}})));
    EXPECT_EQ(mcp.readAnswer(std::chrono::seconds(60)),
              json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
                          R"("message":"The message was too large."}})"));
    EXPECT_EQ(mcp.readAnswer(std::chrono::seconds(20)),
              json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    // Before, the 200 MB line was held whole and parsed: well over a gigabyte.
    EXPECT_LT(peakMemoryKiB(mcp.pid()), 64 * 1024);

    // 2 << 20 is 2 MiB of text. The call comes back as a tool result, not the -32600 error, so the
    // line itself is accepted and the refusal comes from the request's size.
    ASSERT_TRUE(mcp.write(
        line(toolCall(2, "send_input", {{"script", "dev"}, {"text", std::string(2 << 20, 'y')}}))));
    const json refused = mcp.readAnswer(std::chrono::seconds(20));
    EXPECT_EQ(resultText(refused), "The message was too large.");
    EXPECT_EQ(refused["result"]["isError"], true);
    // receivedCount of 0 shows that the refusal happened before anything was sent on the socket.
    EXPECT_EQ(app.receivedCount(), 0);
    mcp.closeInput();
    EXPECT_EQ(mcp.exitStatus(std::chrono::seconds(20)), 0);
}
