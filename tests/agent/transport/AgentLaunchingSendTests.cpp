/*
 * Tests the launching send and its helpers: resolveFolderPath turning a given folder into an
 * absolute one, sendLaunchingIfNeeded sending a request over the agent socket and calling a launch
 * callback only for some commands when nothing answers before sending once more, and
 * startDetachedProcess starting a program cut off from this test process. SocketInFolder points
 * PLOVERKIT_AGENT_SOCKET at a folder of the test and restores it afterwards, while FakeAgentServer
 * plays the application. The /proc helpers find the started program by a marker argument that
 * holds this test's process id, then read its parent, session and open descriptors.
 */
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/agent/transport/DetachedProcess.h"
#include "Ploverkit/agent/wire/AgentFolderPath.h"
#include "Ploverkit/base/UniqueFd.h"
#include "support/FakeAgentServer.h"
#include "support/TestPaths.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace ploverkit;
using test::FakeAgentServer;
using test::TemporaryFolder;

namespace {

// Points the socket path at a folder of this test and puts the old value back.
class SocketInFolder {
public:
    // Remembers any earlier value before overwriting it, so the destructor can undo the change
    // even when the variable was set to an empty string.
    explicit SocketInFolder(const std::string& path)
        : path_(path) {
        if (const char* old = std::getenv("PLOVERKIT_AGENT_SOCKET"))
            old_ = old;
        ::setenv("PLOVERKIT_AGENT_SOCKET", path.c_str(), 1);
    }
    // Restores the old value, or unsets the variable when there was none, so later tests in the
    // same process see the environment they started with.
    ~SocketInFolder() {
        if (old_)
            ::setenv("PLOVERKIT_AGENT_SOCKET", old_->c_str(), 1);
        else
            ::unsetenv("PLOVERKIT_AGENT_SOCKET");
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    // Empty when the variable was unset; this keeps "unset" apart from "set to an empty string".
    std::optional<std::string> old_;
};

// The request encodes as {"command":"run","script":"dev"} for run, which is the line the fake
// server is checked to have received.
AgentRequest requestFor(AgentRequest::Command command) {
    AgentRequest request;
    request.command = command;
    request.script = "dev";
    return request;
}

// The note "hello" is what the tests check to know an answer really came from the fake server.
const std::string okAnswer = R"({"ok":true,"note":"hello"})";

// Strips trailing slashes but keeps a lone "/", so a HOME of "/home/me/" with "/shop" gives
// "/home/me/shop".
std::string resolveHome(std::string home, const std::string& rest) {
    while (home.size() > 1 && home.ends_with('/'))
        home.pop_back();
    return home + rest;
}

// A file of /proc, or nothing when its process has gone meanwhile.
std::string readProcFile(const std::string& path) {
    std::string content;
    // Returns an empty string when the open fails, which is how a process that exited between the
    // scan and the read shows up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t got;
    // Reads to end of file rather than trusting a file size, since files under /proc are produced
    // as they are read.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

// The processes whose command line holds `marker`, by id.
std::vector<pid_t> processesWithArgument(const std::string& marker) {
    std::vector<pid_t> found;
    // Only entries whose names are all digits are processes; others such as "self" are skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The command line's arguments are separated by NUL bytes, so a marker without one can
        // only match inside a single argument.
        const std::string arguments = readProcFile(entry.path() / "cmdline");
        if (arguments.find(marker) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Fields 4 (parent) and 6 (session) of /proc/<pid>/stat.
std::pair<pid_t, pid_t> parentAndSession(pid_t pid) {
    const std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the command name in parentheses and may itself hold spaces or ")", so
    // parsing starts two characters past the last ")"; a missing or truncated file yields {0, 0}.
    if (stat.rfind(')') == std::string::npos || stat.rfind(')') + 2 >= stat.size())
        return {0, 0}; // the process has gone
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    // After the name come state, parent, process group and session; "1234 (sh) S 1 1234 1234 …"
    // gives parent 1 and session 1234.
    rest >> state >> parent >> group >> session;
    return {parent, session};
}

} // namespace

// Covers absolute paths kept as they are, relative ones joined to the base, empty and "." giving
// the base, "." and ".." segments collapsed with ".." stopping at the root, repeated slashes
// merged, "~" and "~/" using HOME, "~root" using that user's home, and an unknown user or a tilde
// not at the start taken literally.
TEST(ResolveFolderPath, AbsoluteRelativeTildeAndDots) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The tilde cases expand HOME, so without it their expected values would be meaningless.
    ASSERT_FALSE(home.empty());
    struct Case {
        std::string path;
        std::string base;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/srv/app", "/home/me", "/srv/app"},
        {"app", "/home/me", "/home/me/app"},
        {"", "/home/me/shop", "/home/me/shop"},
        {".", "/home/me/shop", "/home/me/shop"},
        {"../blog/./src/", "/home/me/shop", "/home/me/blog/src"},
        {"a//b///c", "/home/me", "/home/me/a/b/c"},
        {"//srv//app/", "/x", "/srv/app"},
        {"/../../etc", "/x", "/etc"},
        {"~", "/x", resolveHome(home, "")},
        {"~/code/../shop", "/x", resolveHome(home, "/shop")},
        {"~root/app", "/x", "/root/app"},
        {"~no-such-user-here/app", "/base", "/base/~no-such-user-here/app"},
        {"x~/y", "/base", "/base/x~/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveFolderPath(c.path, c.base), c.expected) << c.path << " in " << c.base;
}

// With a listener already present, the answer comes back on the first try, the launch callback is
// never called and exactly one line is sent.
TEST(SendLaunchingIfNeeded, AnswersFromTheApplication) {
    TemporaryFolder folder;
    SocketInFolder socket(folder.path() + "/agent.sock");
    FakeAgentServer server(socket.path(), {okAnswer});
    ASSERT_TRUE(server.isListening());
    int launches = 0;
    const auto answer = sendLaunchingIfNeeded(requestFor(AgentRequest::Command::run), [&] {
        ++launches;
        return Expected<void, AgentSocketError>();
    });
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->note, "hello");
    EXPECT_EQ(launches, 0);
    ASSERT_EQ(server.receivedLines().size(), 1u);
    EXPECT_EQ(server.receivedLines()[0], R"({"command":"run","script":"dev"})");
}

// Nothing listens in the fresh folder, so every command fails with notRunning; only run, restart
// and open call the launch callback, and since it too fails with notRunning, the error is the same
// for all commands.
TEST(SendLaunchingIfNeeded, OnlyRunRestartAndOpenStartTheApplication) {
    TemporaryFolder folder;
    SocketInFolder socket(folder.path() + "/agent.sock");
    using Command = AgentRequest::Command;
    for (const auto command : allAgentCommands) {
        int launches = 0;
        const auto answer = sendLaunchingIfNeeded(requestFor(command), [&] {
            ++launches;
            return Expected<void, AgentSocketError>(
                unexpected(AgentSocketError::of(AgentSocketError::Kind::notRunning)));
        });
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(),
                  AgentExchangeError{AgentSocketError::of(AgentSocketError::Kind::notRunning)});
        const bool starts =
            command == Command::run || command == Command::restart || command == Command::open;
        EXPECT_EQ(launches, starts ? 1 : 0) << agentCommandWord(command);
    }
}

// The callback creates the server, so the first send finds no listener and the one after the
// launch reaches it; the server therefore sees only the one line of that second send.
TEST(SendLaunchingIfNeeded, SendsAgainOnceTheApplicationStarted) {
    TemporaryFolder folder;
    SocketInFolder socket(folder.path() + "/agent.sock");
    std::unique_ptr<FakeAgentServer> server;
    const auto answer = sendLaunchingIfNeeded(requestFor(AgentRequest::Command::restart), [&] {
        server = std::make_unique<FakeAgentServer>(socket.path(), std::vector{okAnswer});
        return Expected<void, AgentSocketError>();
    });
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->note, "hello");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->receivedLines().size(), 1u);
}

TEST(SendLaunchingIfNeeded, OtherFailuresAndLaunchFailuresComeBackAsTheyAre) {
    int launches = 0;
    const auto failingLaunch = [&] {
        ++launches;
        return Expected<void, AgentSocketError>(
            unexpected(AgentSocketError::systemCall("execve", EACCES)));
    };
    {
        // A socket path of over 120 bytes fails with pathTooLong, and since that is not
        // notRunning, no launch is tried.
        SocketInFolder socket("/tmp/" + std::string(120, 'x'));
        const auto answer =
            sendLaunchingIfNeeded(requestFor(AgentRequest::Command::run), failingLaunch);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().socketError()->kind, AgentSocketError::Kind::pathTooLong);
        EXPECT_EQ(launches, 0);
    }
    TemporaryFolder folder;
    SocketInFolder socket(folder.path() + "/agent.sock");
    // With no listener, open does launch, and the launch's own execve error comes back unchanged,
    // worded by sendFailureMessage.
    const auto answer =
        sendLaunchingIfNeeded(requestFor(AgentRequest::Command::open), failingLaunch);
    ASSERT_FALSE(answer);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(sendFailureMessage(answer.error(), AgentRequest::Command::open),
              "execve failed: Permission denied");
}

// The started program must not be our child, must run in a session other than ours, and must have
// exactly three descriptors, all on /dev/null.
TEST(DetachedProcess, RunsInItsOwnSessionWithOnlyTheNullStreamsAndLeavesNoZombie) {
    const std::string marker = "detached-" + std::to_string(::getpid());
    const auto started = startDetachedProcess({test::kTestChild, "print", marker, "sleep", "20"});
    ASSERT_TRUE(started) << started.error().message();

    // No retry here: the test expects the program to be visible as soon as startDetachedProcess
    // returns.
    const auto found = processesWithArgument(marker);
    ASSERT_EQ(found.size(), 1u);
    const pid_t program = found.front();
    const auto [parent, session] = parentAndSession(program);
    EXPECT_NE(parent, ::getpid());
    // A new session, led by the process in between, so the program is no session leader
    // and cannot pick up a controlling terminal.
    EXPECT_NE(session, ::getsid(0));
    EXPECT_NE(session, 0);

    // Right after execve the dynamic loader may still hold a library open; what counts is
    // what the program itself runs with, so look again for a little while.
    const std::vector<std::string> nullStreams(3, "/dev/null");
    // Holds the symlink targets of the program's descriptors; since all three expected targets are
    // the same string, the order of the directory listing doesn't matter.
    std::vector<std::string> targets;
    for (int attempt = 0; attempt < 100; ++attempt) {
        targets.clear();
        std::error_code error;
        for (const auto& fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/fd", error))
            targets.push_back(std::filesystem::read_symlink(fd.path(), error));
        if (targets == nullStreams)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(targets, nullStreams);

    // The process in between was reaped: nothing of ours is left as a child.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            name != std::to_string(program)) {
            EXPECT_NE(parentAndSession(static_cast<pid_t>(std::stol(name))).first, ::getpid())
                << name << " is still our child";
        }
    }
    ::kill(program, SIGKILL);
}

// The pipe is made with O_CLOEXEC so only the write end handed to startDetachedProcess can reach
// the program.
TEST(DetachedProcess, TheOneDescriptorPassedOnIsHeldUntilTheProgramEnds) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ploverkit::UniqueFd readEnd(ends[0]);
    ploverkit::UniqueFd writeEnd(ends[1]);
    const std::string marker = "inherits-" + std::to_string(::getpid());
    ASSERT_TRUE(
        startDetachedProcess({test::kTestChild, "print", marker, "sleep", "20"}, writeEnd.get()));
    // Closing our own write end leaves the program as its only holder, so the read end reaches end
    // of file exactly when the program ends.
    writeEnd.reset();
    auto found = processesWithArgument(marker);
    // Waits up to 100 rounds of 20 ms, about two seconds, for the program to appear.
    for (int attempt = 0; attempt < 100 && found.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = processesWithArgument(marker);
    }
    ASSERT_EQ(found.size(), 1u);
    const std::string fds = "/proc/" + std::to_string(found.front()) + "/fd/";
    std::error_code error;
    // The passed descriptor must land as descriptor 3, right after the three standard streams.
    EXPECT_TRUE(std::filesystem::read_symlink(fds + "3", error).string().starts_with("pipe:"));
    // The dynamic loader opens the program's libraries on the next free descriptor for a
    // moment after the exec; a descriptor passed on by mistake would stay.
    for (int attempt = 0; attempt < 100 && std::filesystem::exists(fds + "4", error); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::exists(fds + "4", error));

    // Nothing arrives while it runs; the end of file comes when it has ended.
    pollfd watched{readEnd.get(), POLLIN, 0};
    // A 100 ms poll returning 0 means neither data nor a hang-up arrived, so the program still
    // holds the write end.
    EXPECT_EQ(::poll(&watched, 1, 100), 0);
    ::kill(found.front(), SIGKILL);
    char byte;
    // After the kill, read returns 0, end of file, because the last write end closed with the
    // program.
    EXPECT_EQ(::read(readEnd.get(), &byte, 1), 0);
}

// A program that cannot be executed reports execve with ENOENT back to the caller instead of
// failing silently in the detached process.
TEST(DetachedProcess, AProgramThatCannotStartFailsWithTheSystemError) {
    const auto started = startDetachedProcess({"/nonexistent/ploverkit"});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), AgentSocketError::systemCall("execve", ENOENT));
}
