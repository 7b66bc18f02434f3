/*
 * Checks serveMCP, which reads JSON-RPC requests one per line from one descriptor and writes one
 * JSON answer per line to another, and also checks writeWithoutBrokenPipeSignal. Each test writes
 * its whole input into a pipe up front and lets the write end close, so the server reaches end of
 * input right after the last request. answerLines then drains the output pipe and parses it line
 * by line. sleepingReply slows FakeApplication's answers so the tests can see answer order and
 * waiting. sigpipeBlockedOrPending checks the thread's signal state afterwards.
 */
#include "MCPTestSupport.h"
#include "Ploverkit/agent/mcp/AgentMCPStreams.h"
#include "Ploverkit/base/UniqueFd.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;
using nlohmann::json;

namespace {

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

Pipe makePipe() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of any child process. A failure shows up as a test failure,
    // not as an exception.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// An input that holds `text` and then ends.
UniqueFd inputHolding(const std::string& text) {
    Pipe pipe = makePipe();
    // The text is written before anything reads it, so it must fit in the pipe's buffer. The write
    // end closes when `pipe` is destroyed on return, so the reader gets the text followed by end
    // of file.
    EXPECT_EQ(::write(pipe.writeEnd.get(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
    return std::move(pipe.readEnd);
}

std::vector<json> answerLines(UniqueFd readEnd) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    // read returns 0 only once every write end is closed, which is why callers reset their own
    // write end before calling this.
    while ((count = ::read(readEnd.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    std::vector<json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(text.substr(start, end - start), nullptr, false));
    // start reaches the end only when the last byte is a newline. For the text "{}\n", end is 2,
    // so start becomes 3, which is the text's size.
    EXPECT_EQ(start, text.size()) << "output ends without a line end";
    return lines;
}

FakeApplication::Reply sleepingReply(std::chrono::milliseconds delay,
                                     std::atomic<int>* finished = nullptr) {
    return [delay, finished](const AgentRequest&) -> Expected<AgentResponse, AgentExchangeError> {
        // The counter is raised only after the sleep, so it counts replies that ran to completion.
        std::this_thread::sleep_for(delay);
        if (finished)
            ++*finished;
        AgentResponse response;
        response.ok = true;
        return response;
    };
}

bool sigpipeBlockedOrPending() {
    sigset_t mask;
    sigset_t pending;
    // A null set with SIG_BLOCK changes nothing and only reads the thread's current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigpending(&pending);
    // Either state would mean that keeping SIGPIPE away during a failed write left a trace on this
    // thread.
    return sigismember(&mask, SIGPIPE) == 1 || sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

// The blank CRLF line gets no answer, and the last request is answered even though no line end
// follows it. So three requests give exactly three answers, each with an empty result object.
TEST(MCPStreams, LinesEndWithLfOrCrLfAndTheLastMayLackOne) {
    Pipe output = makePipe();
    FakeApplication app;
    const int status =
        serveMCP(inputHolding("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
                              "\r\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n"
                              "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}")
                     .get(),
                 output.writeEnd.get(), app.sender(), "/");
    EXPECT_EQ(status, 0);
    // serveMCP doesn't close the output, so the test closes its write end to let answerLines reach
    // end of file.
    output.writeEnd.reset();
    const auto answers = answerLines(std::move(output.readEnd));
    ASSERT_EQ(answers.size(), 3u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(answers[static_cast<std::size_t>(id - 1)],
                  (json{{"jsonrpc", "2.0"}, {"id", id}, {"result", json::object()}}));
}

// The status call sleeps one second while the ping is answered at once, so the ping's answer is
// written first. Both answers being present shows serveMCP waited for the slow call after input
// had ended.
TEST(MCPStreams, EndOfInputWaitsForTheSlowCallAnsweredAfterALaterPing) {
    Pipe output = makePipe();
    FakeApplication app(sleepingReply(std::chrono::seconds(1)));
    const int status = serveMCP(
        inputHolding(
            R"({"jsonrpc":"2.0","id":"slow","method":"tools/call","params":{"name":"status"}})"
            "\n"
            R"({"jsonrpc":"2.0","id":"ping","method":"ping"})"
            "\n")
            .get(),
        output.writeEnd.get(), app.sender(), "/");
    EXPECT_EQ(status, 0);
    output.writeEnd.reset();
    const auto answers = answerLines(std::move(output.readEnd));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].at("id"), "ping");
    EXPECT_EQ(answers[1].at("id"), "slow");
    EXPECT_EQ(answers[1].at("result").at("isError"), false);
}

TEST(MCPStreams, AClientThatStopsReadingEndsTheServerCleanly) {
    // Runs once over a pipe and once over a Unix stream socket pair.
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        UniqueFd reader;
        UniqueFd writer;
        if (socket) {
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            reader.reset(fds[0]);
            writer.reset(fds[1]);
        } else {
            Pipe pipe = makePipe();
            reader = std::move(pipe.readEnd);
            writer = std::move(pipe.writeEnd);
        }
        // Closing the only reader before serving makes every answer write fail, starting with the
        // first.
        reader.reset();
        std::atomic<int> finished = 0;
        FakeApplication app(sleepingReply(std::chrono::milliseconds(100), &finished));
        std::string input;
        // Ids 0 and 2 are tools/call requests that sleep 100 ms, and ids 1 and 3 are pings, so
        // only two replies go through the sleeping sender.
        for (int id = 0; id < 4; ++id)
            input += json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"method", id % 2 ? "ping" : "tools/call"},
                          {"params", {{"name", "status"}}}}
                         .dump() +
                     "\n";
        EXPECT_EQ(serveMCP(inputHolding(input).get(), writer.get(), app.sender(), "/"), 0);
        // Both slow calls being counted shows serveMCP returned only after the calls it had
        // started were finished, even though its output was gone.
        EXPECT_EQ(finished, 2);
        EXPECT_FALSE(sigpipeBlockedOrPending());
    }
}

TEST(MCPStreams, WritingToAClosedPipeRaisesNoSignalAndLeavesTheMaskAsItWas) {
    Pipe pipe = makePipe();
    pipe.readEnd.reset();
    // A write to a pipe with no reader returns false instead of raising SIGPIPE.
    EXPECT_FALSE(writeWithoutBrokenPipeSignal(pipe.writeEnd.get(), "x\n"));
    EXPECT_FALSE(sigpipeBlockedOrPending());
    Pipe open = makePipe();
    EXPECT_TRUE(writeWithoutBrokenPipeSignal(open.writeEnd.get(), "ok\n"));
    char buffer[4] = {};
    // The open pipe receives all three bytes of "ok\n".
    EXPECT_EQ(::read(open.readEnd.get(), buffer, sizeof buffer), 3);
}
