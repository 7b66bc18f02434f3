#include "cli/ExecutableRunner.h"
#include "support/TestPaths.h"

#include <chrono>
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
#include <unistd.h>
#include <vector>

extern char** environ;

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using MCPSession = ploverkit::test::ExecutableResult;

// Runs `ploverkit mcp` with PLOVERKIT_AGENT_SOCKET at `socketPath`, writes `input` and closes
// standard input. With `readOutput` false its standard output is closed from the start,
// as by a client that went away. `environment`, when given, is all the server gets
// besides the socket variable; otherwise it inherits this process's.
MCPSession runMCP(const std::string& input, const std::string& socketPath, bool readOutput = true,
                  const std::optional<std::vector<std::string>>& environment = std::nullopt) {
    std::vector<std::string> entries;
    if (environment)
        entries = *environment;
    else
        for (char** entry = environ; *entry; ++entry)
            if (!std::string(*entry).starts_with("PLOVERKIT_AGENT_SOCKET="))
                entries.emplace_back(*entry);
    entries.push_back("PLOVERKIT_AGENT_SOCKET=" + socketPath);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ploverkit::test::kExecutable;
    std::string word = "mcp";
    char* argv[] = {program.data(), word.data(), nullptr};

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
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!readOutput) {
        ::close(out[0]);
        out[0] = -1;
    }
    if (spawned != 0) {
        ::close(in[1]);
        return session;
    }
    // The input is small enough for the pipe's buffer.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);

    ploverkit::test::collectUntilExit(pid, out[0], err[0], session);
    return session;
}

class MCPExecutable : public ::testing::Test {
protected:
    MCPExecutable() {
        std::string pattern = (fs::temp_directory_path() / "ploverkit-mcp-cli-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    ~MCPExecutable() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string socketPath() const { return (folder_ / "agent.sock").string(); }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
};

std::string line(const json& message) {
    return message.dump() + "\n";
}

} // namespace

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
    const MCPSession session = runMCP(input, socketPath());
    EXPECT_EQ(session.status, 0) << session.standardError;

    std::vector<json> answers;
    std::size_t start = 0;
    for (std::size_t end; (end = session.standardOutput.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const json answer =
            json::parse(session.standardOutput.substr(start, end - start), nullptr, false);
        ASSERT_TRUE(answer.is_object()) << session.standardOutput;
        EXPECT_EQ(answer.at("jsonrpc"), "2.0");
        answers.push_back(answer);
    }
    EXPECT_EQ(start, session.standardOutput.size()) << "nothing but whole JSON lines";
    ASSERT_EQ(answers.size(), 3u) << session.standardOutput;

    EXPECT_EQ(answers[0].at("id"), 1);
    EXPECT_EQ(answers[0].at("result").at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(answers[0].at("result").at("serverInfo").at("name"), "ploverkit");
    EXPECT_EQ(answers[1].at("id"), 2);
    EXPECT_EQ(answers[1].at("result").at("tools").size(), 8u);
    EXPECT_EQ(answers[2].at("id"), 3);
    EXPECT_EQ(
        answers[2].at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit isn’t running, so nothing is running in it. Running a script starts it."}],"isError":true})"));
}

TEST_F(MCPExecutable, AClientThatClosesItsEndDoesNotKillTheServer) {
    std::string input;
    for (int id = 0; id < 3; ++id)
        input += line({{"jsonrpc", "2.0"},
                       {"id", id},
                       {"method", id == 1 ? "ping" : "tools/call"},
                       {"params", {{"name", "status"}}}});
    const MCPSession session = runMCP(input, socketPath(), /*readOutput=*/false);
    EXPECT_EQ(session.status, 0) << session.standardError;
}

TEST_F(MCPExecutable, WithoutADisplayARunAnswersAtOnceAndTheLogSaysWhy) {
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
    const MCPSession session = runMCP(
        input, socketPath(), true,
        std::vector<std::string>{"HOME=" + (folder() / "home").string(), "PATH=/usr/bin:/bin"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.standardError,
              "Ploverkit couldn’t start: there’s no display for its window (neither DISPLAY nor "
              "WAYLAND_DISPLAY is set).\n");
    const json answer = json::parse(session.standardOutput, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << session.standardOutput;
    EXPECT_EQ(
        answer.at("result"),
        json::parse(
            R"({"content":[{"type":"text","text":"Ploverkit isn’t running. Running a script starts it."}],"isError":true})"));
}
