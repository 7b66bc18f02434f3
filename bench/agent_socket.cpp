// Agent socket round trips: a fresh connection per status request against the real server
// (trivial handler on the main thread), and requests per second with 16 clients at once.
// Anchor, measured side by side: the same exchange with a bare thread that answers each
// connection with a fixed line, without JSON decoding or the hop to the main thread.
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "support/BenchFixtures.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

double medianMicroseconds(const std::function<bool()>& exchange) {
    for (int i = 0; i < 100; ++i)
        (void)exchange();
    std::vector<double> times;
    times.reserve(roundTrips);
    for (int i = 0; i < roundTrips; ++i) {
        const auto start = Clock::now();
        if (!exchange())
            std::fprintf(stderr, "an exchange failed\n");
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

double requestsPerSecond(const std::function<bool()>& exchange) {
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    const auto end = start + throughputWindow;
    std::vector<std::thread> clients;
    for (int i = 0; i < clientThreads; ++i)
        clients.emplace_back([&] {
            while (Clock::now() < end) {
                if (exchange())
                    ++completed;
                else
                    failed = true;
            }
        });
    for (std::thread& client : clients)
        client.join();
    if (failed)
        std::fprintf(stderr, "some exchanges failed\n");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(completed) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/pk-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string serverPath = folder + "/agent.sock";
    const std::string barePath = folder + "/bare.sock";

    const auto server = startEmptyListServer(serverPath);
    if (!server)
        return 1;
    BareAnswerer bare(barePath);

    int status = 0;
    std::thread measuring([&] {
        const double bareMedian = medianMicroseconds([&] { return bareExchange(barePath); });
        const double serverMedian = medianMicroseconds([&] { return serverExchange(serverPath); });
        const double bareRate = requestsPerSecond([&] { return bareExchange(barePath); });
        const double serverRate = requestsPerSecond([&] { return serverExchange(serverPath); });
        std::printf("status round trip, fresh connection: median %.1f us "
                    "(anchor, bare socket answerer: %.1f us; ratio %.2f)\n",
                    serverMedian, bareMedian, serverMedian / bareMedian);
        std::printf("%d clients at once: %.0f requests/s "
                    "(anchor, bare socket answerer: %.0f requests/s; ratio %.2f)\n",
                    clientThreads, serverRate, bareRate, serverRate / bareRate);
        postToMainQueue([] { QCoreApplication::quit(); });
    });
    status = app.exec();
    measuring.join();
    server->stop();
    std::filesystem::remove_all(folder);
    return status;
}
