// Idle and slow clients against the real agent socket server: 300 connections that send
// nothing stay open while a status request is timed (fresh connection each, median and
// worst of 50). Target: every status answered within 0.5 s. Anchor: the same request with
// no idle clients. A request that goes unanswered, or idle connections that don't open, end
// the benchmark with the reason.
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "support/BenchCheck.h"
#include "support/BenchFixtures.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace ploverkit;
using Clock = std::chrono::steady_clock;

using namespace ploverkit::bench;

namespace {

// Each of these connections is held open as a UniqueFd in the measuring thread and sends nothing
// until that thread's lambda returns.
constexpr int idleClients = 300;
constexpr int samples = 50;
constexpr double targetMilliseconds = 500;

struct Timing {
    double median = 0;
    double worst = 0;
    bool failed = false;
};

// Each sample sends a default request on a fresh connection and times it. A failed sample still
// records its time and only sets `failed`, so the figures are computed either way. The median is
// the sorted element at size / 2: with 50 samples that is index 25, the upper of the two middle
// values.
Timing timeStatus(const std::string& path) {
    Timing timing;
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        const auto response = sendAgentRequest(AgentRequest{}, path);
        if (!response || !response->ok)
            timing.failed = true;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    timing.median = times[times.size() / 2];
    timing.worst = times.back();
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/pk-bench-XXXXXX";
    // mkdtemp rewrites the X's in place, so `pattern` holds the created folder's path afterwards.
    if (!::mkdtemp(pattern))
        return benchmarkFailed("no temporary folder");
    const std::string folder = pattern;
    const std::string path = folder + "/agent.sock";

    const auto server = startEmptyListServer(path);
    if (!server)
        return benchmarkFailed("the agent server did not start");

    std::string failure;
    // Requests are made from a second thread so that the main thread can run the Qt event loop in
    // app.exec() meanwhile.
    std::thread measuring([&] {
        const Timing alone = timeStatus(path);
        std::vector<UniqueFd> idle;
        for (int i = 0; i < idleClients; ++i)
            if (auto connection = connectAgentSocket(path))
                idle.push_back(std::move(connection).value());
        const Timing crowded = timeStatus(path);
        // Failures are reported in order: the anchor first, then idle connections that did not
        // open, then the crowded timing. Only the first that applies is kept.
        if (alone.failed)
            failure = "a status request with no idle connections went unanswered";
        else if (idle.size() < std::size_t(idleClients))
            failure = "only " + std::to_string(idle.size()) + " of " + std::to_string(idleClients) +
                      " idle connections opened";
        else if (crowded.failed)
            failure = "a status request among the idle connections went unanswered";
        else
            std::printf("status with %zu idle connections open: median %.2f ms, worst %.2f ms "
                        "(anchor, none idle: median %.2f ms); target worst <= %.0f ms: %s\n",
                        idle.size(), crowded.median, crowded.worst, alone.median,
                        targetMilliseconds, crowded.worst <= targetMilliseconds ? "met" : "MISSED");
        // Posting quit makes app.exec() return, so the join below does not block forever.
        postToMainQueue([] { QCoreApplication::quit(); });
    });
    app.exec();
    // Joining first means `failure` is read only after the thread's last write to it, and the
    // server stops after the idle connections have closed.
    measuring.join();
    server->stop();
    std::filesystem::remove_all(folder);
    return failure.empty() ? 0 : benchmarkFailed(failure);
}
