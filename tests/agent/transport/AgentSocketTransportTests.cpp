/*
 * Tests the agent socket transport: how the socket path follows the environment, connecting with
 * checks on path length and on the listener's owner, the texts of errors, the clamping of
 * time-outs, one-line framing with size caps, and sendAgentRequest's exchange of one request for
 * one answer. ScopedEnvironment sets and restores variables, listenAt binds a listening socket at
 * a path, and OneShotServer accepts one connection on a thread, records the request line and hands
 * the connection to a callback that writes the answer. The AgentSocketTransport fixture gives each
 * test its own folder under /tmp and removes it afterwards.
 */
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>

using namespace ploverkit;
namespace fs = std::filesystem;

namespace {

// The count includes the descriptor the directory iterator itself opens; tests only compare two
// counts, so that extra one cancels out.
int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // A null value unsets the variable, which the tests use to check the defaults.
    ScopedEnvironment(const char* name, const char* value)
        : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a pointer, not a copy; the callers shown pass string literals, which outlive the
    // object.
    const char* name_;
    std::optional<std::string> old_;
};

// Uses EXPECT rather than ASSERT so it can still return; a failure is recorded and the test goes
// on with whatever descriptor resulted. The socket file stays on disk after the descriptor closes.
UniqueFd listenAt(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = makeSocketAddress(path);
    EXPECT_TRUE(address);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0)
        << path;
    EXPECT_EQ(::listen(fd.get(), 4), 0);
    return fd;
}

// Accepts one connection, reads its request line and lets `answer` reply on it.
class OneShotServer {
public:
    // The listening socket is set up before the thread starts, because listening_ is declared
    // before thread_, so a client connecting right after construction is queued rather than
    // refused; request_ is likewise built before the thread can write it.
    OneShotServer(const std::string& path, std::function<void(int fd)> answer)
        : listening_(listenAt(path))
        , thread_([this, answer = std::move(answer)] {
            UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // If accept fails, the callback is never called and the request stays empty.
            if (!connection)
                return;
            const auto line = readMessageLine(connection.get(), agentRequestSizeCap);
            // The outer result fails on an error, and the inner optional is empty when the client
            // closed without sending; either way request_ stays empty.
            if (line && line->has_value())
                request_ = **line;
            answer(connection.get());
        }) {}
    // The thread blocks in accept until someone connects, so every test that makes a server must
    // also connect to it or this join waits forever.
    ~OneShotServer() { thread_.join(); }

    // Valid once the server thread has finished.
    std::string request() {
        // Joining first makes the thread's write of request_ visible here; a fresh empty thread is
        // put in its place so the destructor still has a joinable thread.
        thread_.join();
        thread_ = std::thread([] {});
        return request_;
    }

private:
    UniqueFd listening_;
    std::string request_;
    std::thread thread_;
};

class AgentSocketTransport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the array holds the new folder's name
        // afterwards.
        char pattern[] = "/tmp/pk-transport-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name = "agent.sock") const { return folder_ + "/" + name; }

    std::string folder_;
};

// A connected pair with no file on disk, for tests of framing and time-outs that need no listener.
std::pair<UniqueFd, UniqueFd> socketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A failed ASSERT here returns only from this helper, not from the calling test.
void send(int fd, std::string_view bytes) {
    ASSERT_TRUE(writeAll(bytes, fd));
}

} // namespace

// Without the variable, the socket lives under HOME/.local/share/Ploverkit; an empty value counts
// as unset, a relative path stays relative, a tilde in the middle stays literal, "~root" uses the
// password database, and an unknown user is left as written.
TEST(AgentSocketLocation, FollowsTheEnvironment) {
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment socket("PLOVERKIT_AGENT_SOCKET", nullptr);
        EXPECT_EQ(agentSocketDirectory(), "/home/someone/.local/share/Ploverkit");
        EXPECT_EQ(agentSocketPath(), "/home/someone/.local/share/Ploverkit/agent.sock");
    }
    const std::pair<const char*, std::string> cases[] = {
        {"", "/home/someone/.local/share/Ploverkit/agent.sock"},
        {"~/x.sock", "/home/someone/x.sock"},
        {"~", "/home/someone"},
        {"relative/a.sock", "relative/a.sock"},
        {"/tmp/~/a.sock", "/tmp/~/a.sock"},
        {"~root/a.sock", "/root/a.sock"},
        {"~no-such-user-here/a.sock", "~no-such-user-here/a.sock"},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnvironment socket("PLOVERKIT_AGENT_SOCKET", value);
        EXPECT_EQ(agentSocketPath(), expected) << value;
    }
}

// HOME is unset, so the directory must come from the password entry of the current user; eight
// threads calling both functions 200 times each must all get the same answers.
TEST(AgentSocketLocation, WithoutHomeThePasswordDatabaseAnswersOnEveryThread) {
    // The MCP server computes the path on several tool-call threads at once.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const std::string myHome = me->pw_dir;
    ScopedEnvironment home("HOME", nullptr);
    ScopedEnvironment socket("PLOVERKIT_AGENT_SOCKET", "~root/a.sock");
    std::vector<std::string> directories(8);
    std::vector<std::string> paths(8);
    {
        // The jthreads join when this block ends, so the results are read only after every thread
        // has finished.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < directories.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 200; ++round) {
                    directories[i] = agentSocketDirectory();
                    paths[i] = agentSocketPath();
                }
            });
    }
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // Built the same way the expected directory is: one "/" is added unless pw_dir already
        // ends with one.
        EXPECT_EQ(directories[i],
                  (myHome.ends_with('/') ? myHome : myHome + "/") + ".local/share/Ploverkit");
        EXPECT_EQ(paths[i], "/root/a.sock");
    }
}

TEST_F(AgentSocketTransport, ConnectsUpTo103BytesAndRefusesLongerPaths) {
    // The folder "/tmp/pk-transport-XXXXXX" is 24 bytes, so 78 "a"s after the slash make exactly
    // 103 bytes.
    const std::string longest = folder_ + "/" + std::string(103 - folder_.size() - 1, 'a');
    ASSERT_EQ(longest.size(), 103u);
    const UniqueFd listening = listenAt(longest);
    EXPECT_TRUE(connectAgentSocket(longest));

    // Counting before and after shows the refused attempt left no descriptor open.
    const int before = openDescriptorCount();
    const auto tooLong = connectAgentSocket(longest + "b");
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().message(),
              "The path for Ploverkit’s agent socket is too long: " + longest + "b");
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(AgentSocketTransport, NothingListeningMeansNotRunning) {
    const auto missing = connectAgentSocket(path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Ploverkit isn’t running.");

    // The returned descriptor is discarded and closed at once, leaving a socket file with no
    // listener; connecting then fails and counts as notRunning, just like a missing file.
    listenAt(path()); // bound, listened and closed: the file stays, nobody answers
    ASSERT_TRUE(fs::is_socket(path()));
    const auto stale = connectAgentSocket(path());
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind, AgentSocketError::Kind::notRunning);
}

TEST(AgentSocketErrorText, EachCaseHasItsMessage) {
    using Kind = AgentSocketError::Kind;
    EXPECT_EQ(AgentSocketError::systemCall("connect", EACCES).message(),
              "connect failed: Permission denied");
    EXPECT_EQ(AgentSocketError::of(Kind::inUse).message(),
              "Another copy of Ploverkit is already accepting agents.");
    EXPECT_EQ(AgentSocketError::of(Kind::noResponse).message(),
              "Ploverkit closed the connection without answering.");
    EXPECT_EQ(AgentSocketError::of(Kind::timedOut).message(), "Ploverkit didn’t answer in time.");
    EXPECT_EQ(AgentSocketError::of(Kind::tooLarge).message(), "The message was too large.");
    EXPECT_EQ(AgentSocketError::of(Kind::foreignServer).message(),
              "Ploverkit’s agent socket belongs to another user.");
    // Equality compares the error number as well as the call's name.
    EXPECT_NE(AgentSocketError::systemCall("read", EIO),
              AgentSocketError::systemCall("read", EPIPE));
}

// Time-outs are clamped to between 0 and 86,400 seconds, and NaN, negatives and infinity become 0,
// which for these socket options means waiting without limit; 0.25 splits into 0 seconds and
// 250,000 microseconds.
TEST(AgentSocketTimeouts, AreClampedAndSplitIntoSecondsAndMicroseconds) {
    auto [fd, other] = socketPair();
    auto readBack = [&fd](SocketTimeoutOption option) {
        timeval value{};
        socklen_t length = sizeof value;
        ::getsockopt(fd.get(), SOL_SOCKET,
                     option == SocketTimeoutOption::receive ? SO_RCVTIMEO : SO_SNDTIMEO, &value,
                     &length);
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    const std::pair<double, double> cases[] = {
        {0.25, 0.25}, {90'000, 86'400}, {-3, 0}, {std::nan(""), 0}, {INFINITY, 0}, {10, 10},
    };
    for (const auto& [given, expected] : cases) {
        setSocketTimeout(fd.get(), SocketTimeoutOption::receive, given);
        setSocketTimeout(fd.get(), SocketTimeoutOption::send, given);
        // The kernel keeps time-outs in clock ticks, so allow a tick of rounding.
        EXPECT_NEAR(readBack(SocketTimeoutOption::receive), expected, 0.011) << given;
        EXPECT_NEAR(readBack(SocketTimeoutOption::send), expected, 0.011) << given;
    }

    AgentRequest request;
    // The default is 330 seconds; a positive, finite waitSeconds is added with at most 600 extra,
    // so 2.5 gives 332.5 and 1000 gives 930, while 0, negatives and infinity leave 330.
    EXPECT_EQ(agentReceiveTimeout(request), 330);
    const std::pair<double, double> waits[] = {
        {600, 930}, {1000, 930}, {0, 330}, {-5, 330}, {2.5, 332.5}, {INFINITY, 330},
    };
    for (const auto& [wait, expected] : waits) {
        request.waitSeconds = wait;
        EXPECT_EQ(agentReceiveTimeout(request), expected) << wait;
    }
}

// The result is an error on time-out or size, an empty optional when the stream closed before any
// byte, or the line without its line feed.
TEST(AgentSocketFraming, ReadsOneLineAndReportsHowTheStreamEnded) {
    {
        auto [reader, writer] = socketPair();
        send(writer.get(), "first\nsecond\n");
        EXPECT_EQ(readMessageLine(reader.get(), 100).value(), "first");
    }
    {
        auto [reader, writer] = socketPair();
        send(writer.get(), "no line feed");
        writer.reset();
        EXPECT_EQ(readMessageLine(reader.get(), 100).value(), "no line feed");
    }
    {
        auto [reader, writer] = socketPair();
        writer.reset();
        const auto nothing = readMessageLine(reader.get(), 100);
        ASSERT_TRUE(nothing);
        EXPECT_FALSE(nothing->has_value());
    }
    {
        // The cap is checked after a read without a line feed, not on the final one.
        auto [reader, writer] = socketPair();
        send(writer.get(), std::string(150, 'x') + "\n");
        EXPECT_EQ(readMessageLine(reader.get(), 100).value()->size(), 150u);
        // Writing 200,000 bytes blocks once the socket buffer fills, so it runs on its own thread
        // while the reader hits the 100,000-byte cap.
        std::thread sender([&writer] { (void)writeAll(std::string(200'000, 'x'), writer.get()); });
        const auto tooLarge = readMessageLine(reader.get(), 100'000);
        // Closing the reader makes the sender's blocked write fail instead of hanging, so the join
        // can finish.
        reader.reset();
        sender.join();
        ASSERT_FALSE(tooLarge);
        EXPECT_EQ(tooLarge.error().kind, AgentSocketError::Kind::tooLarge);
    }
    {
        auto [reader, writer] = socketPair();
        send(writer.get(), "half a li");
        // A partial line followed by silence fails with timedOut after 0.1 seconds rather than
        // returning the partial text.
        setSocketTimeout(reader.get(), SocketTimeoutOption::receive, 0.1);
        const auto late = readMessageLine(reader.get(), 100);
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error().kind, AgentSocketError::Kind::timedOut);
    }
}

TEST(AgentSocketFraming, WritingToAClosedPeerFailsWithoutASignal) {
    auto [fd, peer] = socketPair();
    peer.reset();
    // The failure names the call and its error number, so it compares equal to systemCall("write",
    // EPIPE).
    const auto written = writeAll("hello\n", fd.get());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), AgentSocketError::systemCall("write", EPIPE));
}

// Only the fields that were set go into the request line, and the note of the answer is decoded
// into the response.
TEST_F(AgentSocketTransport, SendsOneRequestAndDecodesTheAnswer) {
    OneShotServer server(path(), [](int fd) {
        send(fd, R"({"ok":true,"note":"hi"})"
                 "\n");
    });
    AgentRequest request;
    request.command = AgentRequest::Command::run;
    request.script = "dev";
    const auto response = sendAgentRequest(request, path());
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_TRUE(response->ok);
    EXPECT_EQ(response->note, "hi");
    // request() joins the server thread, so the recorded line is complete when compared.
    EXPECT_EQ(server.request(), R"({"command":"run","script":"dev"})");
}

TEST_F(AgentSocketTransport, AnswersEndedByClosingAreStillRead) {
    // The answer has no line feed; the connection closes when the callback returns, and the text
    // is still decoded.
    OneShotServer server(path(), [](int fd) { send(fd, R"({"ok":false,"error":"x"})"); });
    const auto response = sendAgentRequest(AgentRequest{}, path());
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->error, "x");
}

TEST_F(AgentSocketTransport, FailuresOfTheExchangeAreReported) {
    {
        // The callback writes nothing and the connection closes, which the client reports as
        // noResponse.
        OneShotServer server(path("silent.sock"), [](int) {});
        const auto response = sendAgentRequest(AgentRequest{}, path("silent.sock"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message(), "Ploverkit closed the connection without answering.");
    }
    {
        // A reply that fails to decode is not a socket error, so socketError() is null and the
        // message comes from the decoder.
        OneShotServer server(path("garbled.sock"), [](int fd) { send(fd, "{\"ok\":\"yes\"}\n"); });
        const auto response = sendAgentRequest(AgentRequest{}, path("garbled.sock"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().socketError(), nullptr);
        EXPECT_EQ(response.error().message(), "“ok” must be true or false.");
    }
    // A request that cannot be sent is refused before anything connects: here nothing
    // listens, and the reason is still the request's own.
    struct Unsendable {
        AgentRequest request;
        std::string message;
    };
    // NaN fails the check on waitSeconds, and a text of exactly the cap already exceeds it once
    // the JSON around it is added.
    AgentRequest notANumber;
    notANumber.waitSeconds = NAN;
    AgentRequest pastTheCap;
    pastTheCap.command = AgentRequest::Command::input;
    pastTheCap.text = std::string(agentRequestSizeCap, 'y');
    const Unsendable unsendable[] = {
        {notANumber, "“waitSeconds” must be a finite number."},
        {pastTheCap, "The message was too large."},
    };
    for (const Unsendable& c : unsendable) {
        // Nothing listens at nobody.sock, yet the message is the request's own rather than "isn’t
        // running", which shows the check comes before any connect.
        const auto response = sendAgentRequest(c.request, path("nobody.sock"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message(), c.message);
    }
}

// The server sends 64 KiB more than the cap with no line feed; its write result is ignored because
// the client may close partway.
TEST_F(AgentSocketTransport, AnAnswerOverSixtyFourMebibytesIsTooLarge) {
    OneShotServer server(path(), [](int fd) {
        (void)writeAll(std::string(agentResponseSizeCap + 65'536, ' '), fd);
    });
    const auto response = sendAgentRequest(AgentRequest{}, path());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), "The message was too large.");
}

// Needs root: the child binds as root, drops to user and group 65534, then listens, and a pipe
// tells the parent when it is ready.
TEST_F(AgentSocketTransport, RefusesAServerOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    const std::string socketPath = path();
    const auto address = makeSocketAddress(socketPath);
    ASSERT_TRUE(address);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    // The child leaves with _exit, so the test framework's exit handlers never run in it.
    if (child == 0) {
        // The listener's credentials are taken when it starts listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
            ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        (void)::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child fails and exits, its write end closes and read returns 0, failing here rather
    // than hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The child is killed and reaped before any assertion, so a failed check cannot leave it
    // running.
    const auto connection = connectAgentSocket(socketPath);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind, AgentSocketError::Kind::foreignServer);
}
