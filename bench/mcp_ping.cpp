// The built `ploverkit mcp` with 100 slow waits in flight (the application stand-in holds
// every request unanswered): how long a ping takes to be answered, median and worst of 20.
// Target: within 0.5 s. Anchor: the same ping with nothing in flight. A ping that goes
// unanswered, or waits that never reach the application, end the benchmark with the reason.
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/base/UniqueFd.h"
#include "support/BenchCheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so that the child inherits this process's environment, including the
// socket variable that startMCP sets just before spawning.
extern char** environ;

using namespace ploverkit;
using namespace ploverkit::bench;
using Clock = std::chrono::steady_clock;

namespace {

// All of these calls are written at once. main then waits until 64 of them hold a connection at
// the listener.
constexpr int slowCalls = 100;
// After sorting, the median is element 10 of the 20 times.
constexpr int pings = 20;
constexpr double targetMilliseconds = 500;

// Reads each connection's request line and keeps the connection, never answering.
class HoldingListener {
public:
    // A bind or listen failure is only printed, and the thread starts anyway. The waits then never
    // arrive, and main reports that through the held count.
    explicit HoldingListener(const std::string& path)
        : listening_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const auto address = makeSocketAddress(path);
        if (::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&*address),
                   sizeof *address) != 0 ||
            ::listen(listening_.get(), 256) != 0)
            std::perror("holding listener");
        // The 50 ms poll timeout lets the loop see stopping_ within about 50 ms, which the
        // destructor's join relies on. A connection is held only after its request line has been
        // read, so heldCount counts requests that have arrived.
        thread_ = std::thread([this] {
            while (!stopping_) {
                pollfd entry{listening_.get(), POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0)
                    continue;
                UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection)
                    continue;
                (void)readMessageLine(connection.get(), agentRequestSizeCap);
                // The mutex guards held_ against heldCount, which the main thread calls while this
                // thread appends.
                const std::lock_guard lock(mutex_);
                held_.push_back(std::move(connection));
            }
        });
    }
    ~HoldingListener() {
        stopping_ = true;
        thread_.join();
    }

    std::size_t heldCount() {
        const std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    UniqueFd listening_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    // Every accepted descriptor stays open until the listener is destroyed. The peer therefore
    // never sees an end of file or an answer.
    std::vector<UniqueFd> held_;
    std::thread thread_;
};

// input writes to the child's stdin and output reads its stdout. buffer keeps the bytes read but
// not yet split into lines.
struct MCPChild {
    pid_t pid = -1;
    UniqueFd input;
    UniqueFd output;
    std::string buffer;

    // Waits for the answer line that holds `marker`.
    bool awaitLineWith(const std::string& marker) {
        // Complete lines are consumed whether or not they match, so answers to other requests are
        // dropped. A partial line stays in buffer for the next read. The deadline is checked only
        // between reads.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                const bool found = buffer.substr(0, end).find(marker) != std::string::npos;
                buffer.erase(0, end + 1);
                if (found)
                    return true;
            }
            pollfd readable{output.get(), POLLIN, 0};
            if (Clock::now() > deadline || ::poll(&readable, 1, 1000) < 0)
                return false;
            char chunk[4096];
            const ssize_t count = ::read(output.get(), chunk, sizeof chunk);
            // A zero count means the child closed its stdout. A negative count is ignored and the
            // loop polls again.
            if (count == 0)
                return false;
            if (count > 0)
                buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Succeeds only when one write call takes every byte; a short write counts as failure.
    bool write(const std::string& bytes) {
        return ::write(input.get(), bytes.data(), bytes.size()) ==
               static_cast<ssize_t>(bytes.size());
    }
};

// The pipes are close-on-exec and adddup2 places copies on descriptors 0 and 1, so the child keeps
// only those. The parent closes the child's ends so that it sees end of file when the child exits.
// A pipe failure returns pid -1.
MCPChild startMCP(const std::string& socketPath) {
    MCPChild child;
    ::setenv("PLOVERKIT_AGENT_SOCKET", socketPath.c_str(), 1);
    std::string program = PLOVERKIT_EXECUTABLE;
    std::string word = "mcp";
    char* argv[] = {program.data(), word.data(), nullptr};
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // posix_spawn does no PATH search, so the executable path is used exactly as given.
    if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv, environ) != 0)
        child.pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.input = UniqueFd(in[1]);
    child.output = UniqueFd(out[0]);
    return child;
}

// The median and worst answer time of `pings` pings; nothing when one went unanswered.
std::optional<std::pair<double, double>> timePings(MCPChild& mcp) {
    std::vector<double> times;
    for (int i = 0; i < pings; ++i) {
        const std::string id = "\"ping-" + std::to_string(i) + "\"";
        const auto start = Clock::now();
        if (!mcp.write("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"ping\"}\n") ||
            !mcp.awaitLineWith(id))
            return std::nullopt;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return std::pair{times[times.size() / 2], times.back()};
}

} // namespace

int main() {
    char pattern[] = "/tmp/pk-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return benchmarkFailed("no temporary folder");
    const std::string folder = pattern;
    const std::string path = folder + "/agent.sock";
    std::string failure;
    {
        // The scope makes sure the listener thread is joined and the child is killed before the
        // folder is removed.
        HoldingListener app(path);
        MCPChild mcp = startMCP(path);
        if (mcp.pid < 0) {
            std::filesystem::remove_all(folder);
            return benchmarkFailed(std::string("could not start ") + PLOVERKIT_EXECUTABLE + " mcp");
        }
        // The anchor is taken before any slow call exists, so no connection is held yet.
        const auto alone = timePings(mcp);
        std::string calls;
        // Each call asks for a 600 s wait on a listener that never answers, so none of them can
        // end during the benchmark.
        for (int id = 1; id <= slowCalls; ++id)
            calls += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                     ",\"method\":\"tools/call\",\"params\":{\"name\":\"wait_for_script\","
                     "\"arguments\":{\"script\":\"dev\",\"wait_seconds\":600}}}\n";
        const bool sent = mcp.write(calls);
        // Every place for a call that waits is taken (64) before the pings are timed.
        const auto settled = Clock::now() + std::chrono::seconds(30);
        // The loop waits up to 30 s for the 64 waiting places to fill. The crowded pings are timed
        // only if they filled.
        while (app.heldCount() < 64 && Clock::now() < settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::size_t held = app.heldCount();
        const auto crowded = held >= 64 ? timePings(mcp) : std::nullopt;
        // Failures are ranked in order: anchor, then arrival of the waits, then crowded pings. A
        // missed target is still printed and still exits 0.
        if (!alone)
            failure = "a ping with nothing in flight went unanswered";
        else if (!sent || held < 64)
            failure = "only " + std::to_string(held) + " of the slow waits reached the application";
        else if (!crowded)
            failure = "a ping with the slow waits in flight went unanswered";
        else
            std::printf("ping with %d slow waits in flight (%zu at the application): median %.2f "
                        "ms, worst %.2f ms (anchor, nothing in flight: median %.2f ms); target "
                        "worst <= %.0f ms: %s\n",
                        slowCalls, held, crowded->first, crowded->second, alone->first,
                        targetMilliseconds,
                        crowded->second <= targetMilliseconds ? "met" : "MISSED");
        ::kill(mcp.pid, SIGKILL);
        ::waitpid(mcp.pid, nullptr, 0);
    }
    // This removes the socket file together with the folder once the listener has closed it.
    std::filesystem::remove_all(folder);
    return failure.empty() ? 0 : benchmarkFailed(failure);
}
