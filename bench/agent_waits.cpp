// Status latency while 50 agents wait at once, each on a different long run: the real
// model, controller and socket server, the runs started through a stand-in npm that runs
// each script with /bin/sh. Another client asks for the status again and again while the
// waits are pending; only answers that arrive before any of the waits has ended count.
// Anchor, measured side by side in the same run: the same status requests with the same 50
// runs going and no wait pending.
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "support/BenchCheck.h"
#include "support/BenchFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ploverkit;
using Clock = std::chrono::steady_clock;

using namespace ploverkit::bench;

namespace {

constexpr int kRuns = 50;
constexpr double kWaitSeconds = 5;
// Status requests are sent until this long after the waits were sent, well before they end.
constexpr auto kMeasuringWindow = std::chrono::milliseconds(4000);
// Time for the wait requests to reach the controller before measuring starts.
constexpr auto kWaitsSettle = std::chrono::milliseconds(300);

QString scriptName(int index) {
    return QStringLiteral("long%1").arg(index);
}

QByteArray packageJson() {
    QByteArray json = "{\n  \"name\": \"bench\",\n  \"scripts\": {\n";
    for (int i = 0; i < kRuns; ++i) {
        json += "    \"" + scriptName(i).toUtf8() + "\": \"sleep 30\"";
        json += i + 1 < kRuns ? ",\n" : "\n";
    }
    json += "  },\n  \"packageManager\": \"npm@10.0.0\"\n}\n";
    return json;
}

AgentRequest requestFor(AgentRequest::Command command, const QString& folder,
                        std::optional<int> script = std::nullopt) {
    AgentRequest request;
    request.command = command;
    request.project = folder.toStdString();
    if (script)
        request.script = scriptName(*script).toStdString();
    return request;
}

// Milliseconds of one status exchange on a fresh connection, or a negative value on failure.
double statusMilliseconds(const std::string& socketPath) {
    AgentRequest status;
    status.command = AgentRequest::Command::status;
    const auto start = Clock::now();
    const auto response = sendAgentRequest(status, socketPath);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return response && response->ok ? took : -1;
}

struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    std::size_t count = 0;
};

Figures summarise(std::vector<double> samples) {
    Figures figures;
    figures.count = samples.size();
    if (samples.empty())
        return figures;
    std::sort(samples.begin(), samples.end());
    figures.median = samples[samples.size() / 2];
    figures.p99 = samples[samples.size() * 99 / 100];
    figures.worst = samples.back();
    return figures;
}

// From the measuring thread: starts the runs, measures the anchor, then the status answers
// while the waits are pending. Returns false when something did not work as planned.
bool measure(const QString& folder, const std::string& socketPath, Figures& anchor,
             Figures& withWaits, int& timedOutWaits) {
    for (int i = 0; i < kRuns; ++i) {
        AgentRequest run = requestFor(AgentRequest::Command::run, folder, i);
        run.waitSeconds = 0;
        const auto started = sendAgentRequest(run, socketPath);
        const bool active =
            started && started->ok && started->run &&
            (started->run->status == "running" || started->run->status == "starting");
        if (!active) {
            std::fprintf(stderr, "run %d did not start\n", i);
            return false;
        }
    }

    for (int i = 0; i < 20; ++i)
        (void)statusMilliseconds(socketPath);
    // As long as the measuring with waits, so that the worst cases compare fairly.
    std::vector<double> anchorSamples;
    const auto anchorStart = Clock::now();
    while (Clock::now() - anchorStart < kMeasuringWindow - kWaitsSettle) {
        const double took = statusMilliseconds(socketPath);
        if (took < 0)
            return false;
        anchorSamples.push_back(took);
    }
    anchor = summarise(std::move(anchorSamples));

    std::atomic<int> waitsEnded{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> waiters;
    const auto waitsSent = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
        AgentRequest wait = requestFor(AgentRequest::Command::wait, folder, i);
        wait.waitSeconds = kWaitSeconds;
        waiters.emplace_back([wait, socketPath, &waitsEnded, &timedOut] {
            const auto response = sendAgentRequest(wait, socketPath);
            ++waitsEnded;
            if (response && response->ok && response->run &&
                response->run->waitResult == AgentRun::WaitResult::timedOut)
                ++timedOut;
        });
    }
    std::this_thread::sleep_for(kWaitsSettle);

    std::vector<double> waitingSamples;
    bool failed = false;
    while (Clock::now() - waitsSent < kMeasuringWindow) {
        const double took = statusMilliseconds(socketPath);
        if (took < 0) {
            failed = true;
            break;
        }
        if (waitsEnded.load() != 0)
            break; // answered only after a wait had ended: not what is measured
        waitingSamples.push_back(took);
    }
    const int endedDuringMeasuring = waitsEnded.load();
    for (std::thread& waiter : waiters)
        waiter.join();
    withWaits = summarise(std::move(waitingSamples));
    timedOutWaits = timedOut.load();
    if (endedDuringMeasuring != 0)
        std::fprintf(stderr, "%d waits ended while measuring\n", endedDuringMeasuring);
    return !failed && endedDuringMeasuring == 0 && withWaits.count > 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto project = makeBenchProject("waits", packageJson());
    if (!project)
        return benchmarkFailed("the project could not be made");
    const QString& root = project->root;
    const QString& folder = project->folder;
    const std::string& socketPath = project->socketPath;

    BenchAgentApp agentApp;
    if (!agentApp.start(*project))
        return benchmarkFailed("the project or the agent server did not start");

    Figures anchor;
    Figures withWaits;
    int timedOutWaits = 0;
    bool measured = false;
    std::thread measuring([&] {
        measured = measure(folder, socketPath, anchor, withWaits, timedOutWaits);
        postToMainQueue([] { QCoreApplication::quit(); });
    });
    app.exec();
    measuring.join();

    agentApp.stop(5000);
    std::filesystem::remove_all(root.toStdString());

    if (!measured)
        return benchmarkFailed("the measurement did not complete");
    // Each wait was on a run that goes on, so each must have ended by timing out.
    if (timedOutWaits != kRuns)
        return benchmarkFailed(std::to_string(kRuns - timedOutWaits) + " of " +
                               std::to_string(kRuns) + " waits ended otherwise than timed out");
    std::printf(
        "status while %d waits on %d runs are pending: median %.2f ms, 99th percentile %.2f ms, "
        "worst %.2f ms (%zu answers, all before any wait ended; %d/%d waits then timed "
        "out)\n",
        kRuns, kRuns, withWaits.median, withWaits.p99, withWaits.worst, withWaits.count,
        timedOutWaits, kRuns);
    std::printf("anchor, same runs and no wait pending: median %.2f ms, 99th percentile %.2f ms, "
                "worst %.2f ms (%zu answers)\n",
                anchor.median, anchor.p99, anchor.worst, anchor.count);
    std::printf("ratio with waits / without: median %.2f, 99th percentile %.2f, worst %.2f\n",
                withWaits.median / anchor.median, withWaits.p99 / anchor.p99,
                withWaits.worst / anchor.worst);
    return 0;
}
