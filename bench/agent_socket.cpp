// Agent socket round trips: a fresh connection per status request against the real server
// (trivial handler on the main thread), and requests per second with 16 clients at once.
// Anchor, measured side by side: the same exchange with a bare thread that answers each
// connection with a fixed line, one at a time, without JSON decoding, worker threads or the
// hop to the main thread. Every exchange must be answered, or the benchmark stops with the
// reason.
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "support/BenchCheck.h"
#include "support/BenchFixtures.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ploverkit;
using Clock = std::chrono::steady_clock;

using namespace ploverkit::bench;

namespace {

constexpr int roundTrips = 2000;
constexpr int clientThreads = 16;
constexpr auto throughputWindow = std::chrono::seconds(2);
constexpr const char* answerLine = "{\"ok\":true,\"projects\":[]}\n";

// Answers every connection with a fixed line after reading its request line.
class BareAnswerer {
public:
    explicit BareAnswerer(const std::string& path)
        : listening_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const auto address = makeSocketAddress(path);
        if (::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&*address),
                   sizeof *address) != 0 ||
            ::listen(listening_.get(), 128) != 0)
            std::perror("bare answerer");
        thread_ = std::thread([this] {
            for (;;) {
                UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!connection || stopping_)
                    return;
                (void)readMessageLine(connection.get(), agentRequestSizeCap);
                (void)writeAll(answerLine, connection.get());
            }
        });
    }
    ~BareAnswerer() {
        stopping_ = true;
        ::shutdown(listening_.get(), SHUT_RDWR);
        thread_.join();
    }

private:
    UniqueFd listening_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

bool bareExchange(const std::string& path) {
    auto connection = connectAgentSocket(path);
    if (!connection || !writeAll("{\"command\":\"status\"}\n", connection->get()))
        return false;
    const auto line = readMessageLine(connection->get(), agentResponseSizeCap);
    return line && line->has_value();
}

bool serverExchange(const std::string& path) {
    const auto response = sendAgentRequest(AgentRequest{}, path);
    return response && response->ok;
}

// The median round trip of one exchange after another, in microseconds; nothing when one
// failed (a failed exchange is quick, and would read as a fast answer).
std::optional<double> medianMicroseconds(const std::function<bool()>& exchange) {
    for (int i = 0; i < 100; ++i)
        if (!exchange())
            return std::nullopt;
    std::vector<double> times;
    times.reserve(roundTrips);
    for (int i = 0; i < roundTrips; ++i) {
        const auto start = Clock::now();
        if (!exchange())
            return std::nullopt;
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Exchanges per second with `clientThreads` clients at once; nothing when one failed.
std::optional<double> requestsPerSecond(const std::function<bool()>& exchange) {
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    const auto end = start + throughputWindow;
    std::vector<std::thread> clients;
    for (int i = 0; i < clientThreads; ++i)
        clients.emplace_back([&] {
            while (Clock::now() < end && !failed) {
                if (exchange())
                    ++completed;
                else
                    failed = true;
            }
        });
    for (std::thread& client : clients)
        client.join();
    if (failed)
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(completed) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/pk-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return benchmarkFailed("no temporary folder");
    const std::string folder = pattern;
    const std::string serverPath = folder + "/agent.sock";
    const std::string barePath = folder + "/bare.sock";

    const auto server = startEmptyListServer(serverPath);
    if (!server)
        return benchmarkFailed("the agent server did not start");
    BareAnswerer bare(barePath);

    std::optional<double> bareMedian, serverMedian, bareRate, serverRate;
    std::thread measuring([&] {
        bareMedian = medianMicroseconds([&] { return bareExchange(barePath); });
        serverMedian = medianMicroseconds([&] { return serverExchange(serverPath); });
        bareRate = requestsPerSecond([&] { return bareExchange(barePath); });
        serverRate = requestsPerSecond([&] { return serverExchange(serverPath); });
        postToMainQueue([] { QCoreApplication::quit(); });
    });
    app.exec();
    measuring.join();
    server->stop();
    std::filesystem::remove_all(folder);
    if (!bareMedian || !bareRate)
        return benchmarkFailed("an exchange with the bare socket answerer failed");
    if (!serverMedian || !serverRate)
        return benchmarkFailed("an exchange with the agent server failed");
    std::printf("status round trip, fresh connection, one at a time: median %.1f us "
                "(anchor, bare socket answerer: %.1f us; ratio %.2f)\n",
                *serverMedian, *bareMedian, *serverMedian / *bareMedian);
    std::printf("%d clients at once: %.0f requests/s (anchor, bare socket answerer: %.0f "
                "requests/s; ratio %.2f; the server reads on one thread and decodes and writes "
                "on up to 64, the anchor answers one connection at a time on one thread)\n",
                clientThreads, *serverRate, *bareRate, *serverRate / *bareRate);
    return 0;
}
