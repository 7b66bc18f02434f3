/*
 * Tests of the agent socket server, each started on a socket two levels below a fresh temporary
 * folder and driven by clients on other threads while the main thread waits in awaitOnMainThread,
 * which the header's helper describes as keeping the main thread serving requests. The fixture's
 * exchange sends raw bytes and returns the raw line back, while send goes through the typed
 * client. Handlers either echo the script back as the note at once or keep the responder so a test
 * decides when, or whether, a client is answered. The tests then check replies, refusals, file
 * modes, inodes and open descriptor counts.
 */
#include "AgentServerTestSupport.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/runs/session/MainQueue.h"

#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace ploverkit;
using namespace ploverkit::test;
namespace fs = std::filesystem;

namespace {

// Uses lstat so a symlink is not followed, and masks with 07777 to keep the permission, setuid,
// setgid and sticky bits without the file type. The result of lstat is ignored, so a missing path
// reads as mode 0.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Like modeOf, a missing path gives inode 0; tests compare inodes to tell whether the socket file
// was replaced.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_ino;
}

// Members are initialised in declaration order, so folder_ exists before socketFolder_ and path_
// are built from its path; neither "new" nor "Ploverkit" exists yet, so the server must create
// both.
class AgentSocketServerTest : public ::testing::Test {
protected:
    // Answers at once on the main thread with the script name as the note.
    AgentRequestHandler echoHandler() {
        // Captures this, so the returned handler must not outlive the fixture; it counts every
        // call and records whether any ran on a thread other than the application's.
        return [this](const AgentRequest& request, AgentResponder respond) {
            ++calls_;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread_ = true;
            AgentResponse response;
            response.ok = true;
            response.note = request.script;
            respond(std::move(response));
        };
    }

    // Reports a failed start with EXPECT rather than ASSERT, since gtest's ASSERT cannot be used
    // in a function that returns a value; the server is returned either way.
    std::unique_ptr<AgentSocketServer> startedServer(AgentRequestHandler handler,
                                                     AgentSocketServer::Settings settings = {}) {
        auto server = std::make_unique<AgentSocketServer>(path_, std::move(handler), settings);
        const auto started = server->start();
        EXPECT_TRUE(started) << (started ? "" : started.error().message());
        return server;
    }

    // The client runs on an async thread and the main thread waits in awaitOnMainThread, so the
    // server can keep serving while the answer is awaited.
    std::optional<std::string> exchange(const std::string& bytes, bool closeWriting = false) {
        auto future = std::async(std::launch::async, [this, bytes, closeWriting] {
            return rawExchange(path_, bytes, closeWriting);
        });
        return awaitOnMainThread(future);
    }

    // Same as exchange but through the typed client, so a failure comes back as an
    // AgentExchangeError rather than a text line.
    Expected<AgentResponse, AgentExchangeError> send(const AgentRequest& request) {
        auto future = std::async(std::launch::async,
                                 [this, request] { return sendAgentRequest(request, path_); });
        return awaitOnMainThread(future);
    }

    TemporaryFolder folder_;
    std::string socketFolder_ = folder_.path() + "/new/Ploverkit";
    std::string path_ = socketFolder_ + "/agent.sock";
    // Number of times any handler built from echoHandler was entered; tests expect 0 when a
    // request should never reach it.
    int calls_ = 0;
    bool offMainThread_ = false;
};

// Builds a request that carries only a script name; its command keeps AgentRequest's default.
AgentRequest statusFor(const std::string& script) {
    AgentRequest request;
    request.script = script;
    return request;
}

} // namespace

// The expected strings here and below list keys sorted by name ("error" before "ok", "note" before
// "ok"), so they depend on the encoder's key order.
TEST_F(AgentSocketServerTest, AnswersARequestFromTheMainThread) {
    auto server = startedServer([](const AgentRequest&, AgentResponder respond) {
        AgentResponse response;
        response.ok = true;
        response.projects = std::vector<AgentProject>{};
        respond(response);
    });
    EXPECT_EQ(exchange("{\"command\":\"status\"}\n"), R"({"ok":true,"projects":[]})");

    // The first server is destroyed before the second starts on the same path; otherwise the
    // second would be refused as another copy.
    server = nullptr;
    server = startedServer(echoHandler());
    const auto response = send(statusFor("dev"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_TRUE(response->ok);
    EXPECT_EQ(response->note, "dev");
    EXPECT_EQ(calls_, 1);
    // Checks that the handler ran on the application's main thread.
    EXPECT_FALSE(offMainThread_);
}

TEST_F(AgentSocketServerTest, RequestsItCannotReadAreAnsweredWithTheReason) {
    AgentSocketServer::Settings settings;
    // Long enough for the 2 MiB line to arrive whole on a loaded machine, since the line
    // that never ends waits it out once.
    settings.receiveTimeoutSeconds = 3;
    // Each case is refused before any handler call, which is why calls_ stays 0 below.
    auto server = startedServer(echoHandler(), settings);
    // Byte positions are 1-based: in the "\xff" case the opening brace, "command", colon,
    // "status", comma, "script", colon and quote take bytes 1 to 30, so the bad byte is 31; after
    // 500000 brackets the fault is the line feed at byte 500001. The 2 MiB case has no line feed
    // at all, and 1e400 is beyond the range of a double.
    const std::pair<std::string, std::string> cases[] = {
        {"hello\n", "The message isn’t valid JSON (at byte 1)."},
        {"[1]\n", "The message must be one JSON object."},
        {"{\"command\":\"RUN\"}\n",
         "“command” must be one of: status, open, run, stop, restart, output, wait, input."},
        {"{\"command\":\"output\",\"lines\":2.5}\n", "“lines” must be a whole number in range."},
        {std::string(2 * 1024 * 1024, 'a'), "The message was too large."},
        {"{\"command\":\"status\",\"x\":1e400}\n", "The message holds a number out of range."},
        {"{\"command\":\"status\",\"script\":\"\xff\"}\n",
         "The message isn’t valid JSON (at byte 31)."},
        {std::string(500'000, '[') + "\n", "The message isn’t valid JSON (at byte 500001)."},
    };
    for (const auto& [bytes, reason] : cases) {
        const auto answer = exchange(bytes);
        // Only the first 40 bytes are printed, to name a case without dumping megabytes into the
        // log.
        ASSERT_TRUE(answer) << bytes.substr(0, 40);
        const auto decoded = sharedAgentDecoder().decode<AgentResponse>(*answer);
        ASSERT_TRUE(decoded) << *answer;
        EXPECT_FALSE(decoded->ok);
        EXPECT_EQ(decoded->error, didNotUnderstand + reason) << bytes.substr(0, 40);
    }
    // A line that never ends is not misunderstood: it never came whole.
    EXPECT_EQ(exchange("{\"command\":"),
              R"({"error":"Ploverkit didn’t receive the whole request in time.","ok":false})");
    // None of the refused requests, nor the unfinished one, reached the handler.
    EXPECT_EQ(calls_, 0);

    // A request ended by closing the connection, without its line feed, still counts.
    EXPECT_EQ(exchange(R"({"command":"status","script":"x"})", true), R"({"note":"x","ok":true})");
}

// rawExchange returns no value only when the server closed without sending a byte; a read error
// would come back as a "read: " string instead.
TEST_F(AgentSocketServerTest, AConnectionClosedWithoutAByteGetsNoAnswer) {
    auto server = startedServer(echoHandler());
    EXPECT_EQ(exchange("", true), std::nullopt);
    EXPECT_EQ(calls_, 0);
}

TEST_F(AgentSocketServerTest, ClientsThatLeaveEarlyDoNotHurtTheServer) {
    // Responders are kept unanswered, so each connection stays open on the server until its
    // responder is called or destroyed.
    std::vector<AgentResponder> held;
    auto server = startedServer([&held](const AgentRequest&, AgentResponder respond) {
        held.push_back(std::move(respond));
    });
    for (int i = 0; i < 3; ++i) {
        // Each connection is closed at the end of its loop iteration, right after its request is
        // written, so all three clients are gone before any answer.
        auto connection = connectAgentSocket(path_);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(writeAll("{\"command\":\"status\"}\n", connection->get()));
    }
    ASSERT_TRUE(waitUntil([&] { return held.size() == 3; }));
    // Answering a client that has gone must not raise SIGPIPE or block anything.
    AgentResponse big;
    big.ok = true;
    big.note = std::string(4 * 1024 * 1024, 'n');
    // 4 MiB is sent to clients that have left, to show that writing a large answer to a closed
    // peer neither raises SIGPIPE nor stalls the server.
    held[0](big);
    held[1](big);
    held[1](big);    // a second answer is ignored
    // pop_back destroys the third responder; the next request then refills held to three, so
    // held[2] below belongs to the "after" client.
    held.pop_back(); // dropped without an answer: the connection just closes

    AgentResponse answer;
    answer.ok = true;
    auto future = std::async(std::launch::async,
                             [this] { return sendAgentRequest(statusFor("after"), path_); });
    ASSERT_TRUE(waitUntil([&] { return held.size() == 3; }));
    held[2](answer);
    const auto response = awaitOnMainThread(future);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_TRUE(response->ok);
}

// A half-close (SHUT_WR) and a full close look different to the server: only the full close should
// count as a hang-up through peer().
TEST_F(AgentSocketServerTest, AClientThatHangsUpIsReportedAndOneThatOnlyStopsWritingIsNot) {
    std::vector<AgentResponder> held;
    auto server = startedServer([&held](const AgentRequest&, AgentResponder respond) {
        held.push_back(std::move(respond));
    });
    auto stopsWriting = connectAgentSocket(path_);
    ASSERT_TRUE(stopsWriting);
    ASSERT_TRUE(writeAll("{\"command\":\"status\"}\n", stopsWriting->get()));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    ::shutdown(stopsWriting->get(), SHUT_WR);
    {
        // Leaving this scope closes the hangsUp descriptor fully while its responder is still
        // held.
        auto hangsUp = connectAgentSocket(path_);
        ASSERT_TRUE(hangsUp);
        ASSERT_TRUE(writeAll("{\"command\":\"status\"}\n", hangsUp->get()));
        ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    }
    // The hang-up is detected while the request is still unanswered, within five seconds.
    ASSERT_TRUE(waitUntil([&] { return held[1].peer()->hasHungUp(); }, 5000));
    EXPECT_FALSE(held[0].peer()->hasHungUp());

    // The one that only stopped writing still gets its answer.
    AgentResponse answer;
    answer.ok = true;
    held[0](answer);
    // The read runs on another thread with the descriptor captured by value, while the main thread
    // waits and the server sends the answer.
    auto line = std::async(std::launch::async, [fd = stopsWriting->get()] {
        return readMessageLine(fd, agentResponseSizeCap);
    });
    const auto received = awaitOnMainThread(line);
    ASSERT_TRUE(received && received->has_value());
    EXPECT_EQ(**received, "{\"ok\":true}");
}

TEST_F(AgentSocketServerTest, ASlowRequestDoesNotDelayAQuickOne) {
    // The slow request is held unanswered until the quick one, sent after it reached the
    // handler, has its answer.
    std::vector<AgentResponder> slow;
    auto server = startedServer([&slow](const AgentRequest& request, AgentResponder respond) {
        // Only wait requests are held; every other command is answered at once.
        if (request.command == AgentRequest::Command::wait) {
            slow.push_back(std::move(respond));
            return;
        }
        AgentResponse response;
        response.ok = true;
        response.note = request.script;
        respond(response);
    });
    AgentRequest waiting = statusFor("slow");
    waiting.command = AgentRequest::Command::wait;
    auto slowAnswer = std::async(std::launch::async,
                                 [this, waiting] { return sendAgentRequest(waiting, path_); });
    ASSERT_TRUE(waitUntil([&] { return slow.size() == 1; }));
    const auto quick = send(statusFor("quick"));
    ASSERT_TRUE(quick) << quick.error().message();
    EXPECT_EQ(quick->note, "quick");
    // The quick answer came back while the slow one is still pending, so one held request does not
    // block the server.
    EXPECT_EQ(slowAnswer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    AgentResponse response;
    response.ok = true;
    response.note = "slow";
    slow.front()(response);
    const auto slowResponse = awaitOnMainThread(slowAnswer);
    ASSERT_TRUE(slowResponse) << slowResponse.error().message();
    EXPECT_EQ(slowResponse->note, "slow");
}

// Folders the server creates are 0700 and the socket is 0600; stop removes the socket file.
TEST_F(AgentSocketServerTest, CreatesAPrivateFolderAndSocket) {
    auto server = startedServer(echoHandler());
    EXPECT_EQ(modeOf(socketFolder_), 0700u);
    EXPECT_EQ(modeOf(folder_.path() + "/new"), 0700u);
    EXPECT_TRUE(fs::is_socket(path_));
    EXPECT_EQ(modeOf(path_), 0600u);
    server->stop();
    EXPECT_FALSE(fs::exists(path_));

    // A folder the user chose that already exists keeps its permissions.
    const std::string chosen = folder_.path() + "/chosen";
    fs::create_directory(chosen);
    ::chmod(chosen.c_str(), 0755);
    // This folder already existed with 0755, so the server leaves its mode as it is and only the
    // socket gets 0600.
    AgentSocketServer other(chosen + "/a.sock", echoHandler());
    ASSERT_TRUE(other.start());
    EXPECT_EQ(modeOf(chosen), 0755u);
    EXPECT_EQ(modeOf(chosen + "/a.sock"), 0600u);

    // The application's own folder is made private again even when it already existed.
    const std::string home = folder_.path() + "/home";
    const std::string ownFolder = home + "/.local/share/Ploverkit";
    fs::create_directories(ownFolder);
    ::chmod(ownFolder.c_str(), 0755);
    // HOME is changed only around start, so the server's check for its own folder under
    // HOME/.local/share sees the temporary home.
    const std::string oldHome = std::getenv("HOME");
    ::setenv("HOME", home.c_str(), 1);
    AgentSocketServer own(ownFolder + "/agent.sock", echoHandler());
    // The result is stored before HOME is restored, so a failing ASSERT cannot return early and
    // leave HOME changed for later tests.
    const bool started = own.start().hasValue();
    ::setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_EQ(modeOf(ownFolder), 0700u);
}

TEST_F(AgentSocketServerTest, ASecondCopyIsRefusedAndLeavesTheFirstAlone) {
    auto first = startedServer(echoHandler());
    const ino_t inode = inodeOf(path_);
    {
        // The refused copy is stopped on purpose: stopping after a failed start must not remove
        // the first server's socket, which the inode check below confirms.
        AgentSocketServer second(path_, echoHandler());
        const auto started = second.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message(),
                  "Another copy of Ploverkit is already accepting agents.");
        second.stop();
    }
    EXPECT_EQ(inodeOf(path_), inode);
    const auto response = send(statusFor("still"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->note, "still");

    // Once the first copy has gone, the next one may take the path.
    first->stop();
    auto third = startedServer(echoHandler());
    EXPECT_TRUE(third->isRunning());
}

TEST_F(AgentSocketServerTest, ReplacesAStaleSocketButNeverAnotherFile) {
    fs::create_directories(socketFolder_);
    {
        // The socket is bound and then closed without unlinking its file, which leaves a socket
        // file with no listener behind.
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        const auto address = makeSocketAddress(path_);
        ASSERT_EQ(
            ::bind(stale.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    }
    auto server = startedServer(echoHandler());
    EXPECT_TRUE(send(statusFor("fresh")));
    server->stop();

    // A regular file at the path is never replaced: start fails at bind and the file keeps its
    // contents.
    std::ofstream(path_) << "precious";
    AgentSocketServer blocked(path_, echoHandler());
    const auto started = blocked.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "bind failed: Address already in use");
    blocked.stop();
    std::ifstream file(path_);
    std::string contents;
    file >> contents;
    EXPECT_EQ(contents, "precious");
}

// A socket folder that is a file, or that the user can't write to, is named with what to
// do, by the application and by the command line alike; before, "connect failed: Not a
// directory".
TEST_F(AgentSocketServerTest, ASocketFolderThatIsAFileOrNotWritableIsNamedWithWhatToDo) {
    const std::string file = folder_.path() + "/file";
    std::ofstream(file) << "in the way";
    // Root writes anywhere a permission would stop others, but not into sysfs.
    const bool root = ::geteuid() == 0;
    const std::string locked = root ? "/sys" : folder_.path() + "/locked";
    if (!root) {
        fs::create_directories(locked);
        ::chmod(locked.c_str(), 0500);
    }
    const std::string probe = locked + "/agent.sock.lock";
    // Opening a file in the locked folder must fail; its errno text becomes part of the expected
    // message, so the test follows whatever reason the platform gives.
    ASSERT_LT(::open(probe.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600), 0);
    const std::string lockedReason = std::strerror(errno);

    const std::string notAFolder =
        "“" + file +
        "” isn’t a folder, so Ploverkit can’t keep its agent socket in it. Move it away, or set "
        "PLOVERKIT_AGENT_SOCKET to a path in another folder.";
    // Each case gives the message from start and the one the client gets when connecting to the
    // same path.
    const struct {
        std::string socketPath;
        std::string started;
        std::string connected;
    } cases[] = {
        {file + "/agent.sock", notAFolder, notAFolder},
        {file + "/deeper/agent.sock", notAFolder, notAFolder},
        {locked + "/agent.sock",
         "The folder “" + locked + "” doesn’t let Ploverkit keep its agent socket there (" +
             lockedReason +
             "). Make it writable for you, or set PLOVERKIT_AGENT_SOCKET to a path in another "
             "folder.",
         "Ploverkit isn’t running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socketPath);
        AgentSocketServer server(c.socketPath, echoHandler());
        const auto started = server.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message(), c.started);
        const auto connected = sendAgentRequest(statusFor("x"), c.socketPath);
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error().message(), c.connected);
    }
    if (!root)
        ::chmod(locked.c_str(), 0700);
}

// Stopping a server that never started, and stopping twice, must both be harmless.
TEST_F(AgentSocketServerTest, StopRemovesOnlyItsOwnSocketFile) {
    AgentSocketServer neverStarted(path_, echoHandler());
    neverStarted.stop();

    auto server = startedServer(echoHandler());
    // Someone else's socket file in its place stays when this server stops.
    ASSERT_TRUE(fs::remove(path_));
    UniqueFd replacement(::socket(AF_UNIX, SOCK_STREAM, 0));
    const auto address = makeSocketAddress(path_);
    ASSERT_EQ(
        ::bind(replacement.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address),
        0);
    server->stop();
    EXPECT_TRUE(fs::is_socket(path_));
    server->stop();
}

// Connections from another user are closed without any reply, and the handler is never called.
TEST_F(AgentSocketServerTest, ClosesConnectionsOfAnotherUserWithoutAWord) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    auto server = startedServer(echoHandler());
    // Let the other user reach the socket so that only the peer check stands in the way.
    for (const std::string& path : {folder_.path(), folder_.path() + "/new", socketFolder_})
        ::chmod(path.c_str(), 0711);
    ::chmod(path_.c_str(), 0666);
    const auto address = makeSocketAddress(path_);
    ASSERT_TRUE(address);
    const std::string request = "{\"command\":\"status\"}\n";
    // Group is dropped before user, because once setuid succeeds the process can no longer change
    // its group. Exit codes 10, 11 and 12 tell apart a failed drop, a failed connect and a reply
    // byte received; 0 means end of stream or reset.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
            ::_exit(11);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char byte;
        const ssize_t count = ::read(fd, &byte, 1);
        ::_exit(count <= 0 ? 0 : 12); // end of stream or reset, never a byte
    }
    int status = -1;
    // Polls with WNOHANG inside waitUntil rather than blocking in waitpid, so the main thread can
    // keep serving and close the child's connection.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls_, 0);
}

TEST_F(AgentSocketServerTest, AHandlerThatThrowsClosesOnlyItsConnection) {
    // The throwing request loses only its own connection (no reply at all); the requests after it
    // are still answered.
    auto server = startedServer([this](const AgentRequest& request, AgentResponder respond) {
        if (request.script == "throw")
            throw std::runtime_error("lost");
        echoHandler()(request, std::move(respond));
    });
    EXPECT_EQ(exchange(R"({"command":"status","script":"throw"})"
                       "\n"),
              std::nullopt);
    // Deep nesting under a key the request does not know reaches the handler like any other.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // 100000 levels of nesting under an unknown key are accepted and reach the handler.
    EXPECT_EQ(exchange(R"({"command":"status","script":"deep","x":)" + deep + "}\n"),
              R"({"note":"deep","ok":true})");
    const auto response = send(statusFor("after"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->note, "after");
}

// Idle clients cost a descriptor each but no thread: a complete request from another client
// is answered at once however many wait, and closing them leaves nothing open.
TEST_F(AgentSocketServerTest, IdleConnectionsDoNotDelayAnotherClient) {
    auto server = startedServer(echoHandler());
    // Counted after start, so only connection descriptors are measured.
    const int descriptorsBefore = openDescriptorCount();
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 300; ++i) {
        auto connection = connectAgentSocket(path_);
        ASSERT_TRUE(connection) << i << ": " << connection.error().message();
        idle.push_back(std::move(connection).value());
    }
    // The server has taken every one of them in before the request below comes.
    ASSERT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore + 600; }))
        << openDescriptorCount() - descriptorsBefore;

    QElapsedTimer timer;
    timer.start();
    const auto response = send(statusFor("busy"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->note, "busy");
    // Generous for a loaded machine; reading them on workers took 10 s and more.
    EXPECT_LT(timer.elapsed(), 5000);

    idle.clear();
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore; }))
        << openDescriptorCount() - descriptorsBefore << " left open";
}

TEST_F(AgentSocketServerTest, AtTheConnectionLimitTheLongestWaitForALineMakesRoom) {
    AgentSocketServer::Settings settings;
    // With eight places, the server keeps at most eight of the twenty connections open at once.
    settings.connectionLimit = 8;
    auto server = startedServer(echoHandler(), settings);
    const int descriptorsBefore = openDescriptorCount();
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 20; ++i) {
        auto connection = connectAgentSocket(path_);
        ASSERT_TRUE(connection) << i;
        // A 30 s receive time-out keeps a client from waiting forever if no answer comes.
        setSocketTimeout(connection->get(), SocketTimeoutOption::receive, 30);
        idle.push_back(std::move(connection).value());
    }
    // The twelve oldest were answered and closed; the server holds no more than its limit.
    ASSERT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore + 20 + 8; }))
        << openDescriptorCount() - descriptorsBefore;
    // This request needs a place too, so one more waiting connection, index 12, is closed; that
    // makes indices 0 through 12, thirteen in all, answered.
    const auto response = send(statusFor("room"));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->note, "room");

    const std::string timedOut =
        R"({"error":"Ploverkit didn’t receive the whole request in time.","ok":false})";
    for (int i = 0; i < 20; ++i) {
        pollfd readable{idle[i].get(), POLLIN, 0};
        // Answered connections get 15 s to show a line; the rest are polled with no wait and must
        // have nothing to read.
        const bool answered = ::poll(&readable, 1, i <= 12 ? 15000 : 0) == 1;
        EXPECT_EQ(answered, i <= 12) << i;
        if (answered) {
            EXPECT_EQ(readMessageLine(idle[i].get(), agentResponseSizeCap).value(), timedOut) << i;
        }
    }
    idle.clear();
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore; }));
}

TEST_F(AgentSocketServerTest, WhenEveryConnectionAwaitsItsAnswerNewOnesWaitTheirTurn) {
    // Declared first so that a failure stops the server before these wait for their answers.
    std::vector<std::future<Expected<AgentResponse, AgentExchangeError>>> answers;
    std::vector<AgentResponder> held;
    AgentSocketServer::Settings settings;
    // With three places, all three are taken once each request has reached the handler and is
    // waiting for its answer.
    settings.connectionLimit = 3;
    auto server =
        startedServer([&held](const AgentRequest&,
                              AgentResponder respond) { held.push_back(std::move(respond)); },
                      settings);
    // Each send runs on its own async thread; its future is kept in answers and awaited at the
    // end.
    const auto sendOne = [&](int i) {
        answers.push_back(std::async(std::launch::async, [this, i] {
            return sendAgentRequest(statusFor(std::to_string(i)), path_);
        }));
    };
    // One at a time, so that none is still sending its line when the next comes (that one
    // would be cut off to make room).
    for (int i = 0; i < 3; ++i) {
        sendOne(i);
        ASSERT_TRUE(waitUntil([&] { return held.size() == static_cast<std::size_t>(i) + 1; }));
    }
    // The fourth waits in the listen backlog while all three places are taken: given time
    // to reach the handler, it does not.
    sendOne(3);
    EXPECT_FALSE(waitUntil([&] { return held.size() > 3; }, 300));

    AgentResponse done;
    done.ok = true;
    held[0](done);
    // Answering the first frees a place, so the fourth is accepted from the backlog and reaches
    // the handler.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 4; }));
    for (std::size_t i = 1; i < held.size(); ++i)
        held[i](done);
    for (auto& answer : answers) {
        const auto response = awaitOnMainThread(answer);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_TRUE(response->ok);
    }
}
