// How fast agents are answered while many runs stream coloured output: 40 scripts each
// print about 1 MB/s of coloured text through the real model, controller and socket server,
// and `ploverkit status` is timed again and again meanwhile. Anchor, side by side in the same
// run and under the same load: `tmux list-sessions` against a tmux server whose 40 windows
// run the same program. The two whole commands are timed alternately; medians and 99th
// percentiles are printed, and the ratio (target: p99 under 20 ms). A second line gives the
// socket round trip alone (one status request sent from this process, timed in the same
// rounds), which is what the command adds its own start to.
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "support/BenchCheck.h"
#include "support/BenchFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ploverkit;
using Clock = std::chrono::steady_clock;

using namespace ploverkit::bench;

namespace {

// Forty scripts in the project and forty tmux windows, one from new-session and thirty-nine from
// new-window.
constexpr int kRuns = 40;
constexpr int kBytesPerSecond = 1'000'000;
// With 150 samples the 99th percentile index is min(149, 148) = 148, the second-worst sample.
constexpr int kRounds = 150;
// Waited after all programs start, so they are streaming before the first timed round.
constexpr auto kSettle = std::chrono::milliseconds(1500);

// The same command line is used by the package.json scripts and by the tmux windows, so both sides
// run the same program.
std::string streamCommand() {
    return std::string(PLOVERKIT_COLOUR_STREAM) + " rate " + std::to_string(kBytesPerSecond);
}

// Scripts are named stream0 to stream39; only the last entry has no comma after it.
QByteArray packageJson() {
    QByteArray json = "{\n  \"name\": \"bench\",\n  \"scripts\": {\n";
    for (int i = 0; i < kRuns; ++i) {
        json += "    \"stream" + QByteArray::number(i) + "\": \"" +
                QByteArray::fromStdString(streamCommand()) + "\"";
        json += i + 1 < kRuns ? ",\n" : "\n";
    }
    json += "  },\n  \"packageManager\": \"npm@10.0.0\"\n}\n";
    return json;
}

using Words = std::vector<std::string>;

// Runs the program with its streams on /dev/null; its wall time in milliseconds, or a
// negative value when it failed.
double timedRun(const Words& arguments, const Words& environment) {
    // argv and envp point into the caller's strings, which outlive the spawn; the const_cast only
    // fits posix_spawn's char* signature.
    std::vector<char*> argv, envp;
    for (const auto& word : arguments)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Standard input and output go to /dev/null, so writing the command's output is not timed and
    // does not mix with the benchmark's own lines.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Timing starts before the spawn, so the figure includes starting the process.
    const auto start = Clock::now();
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal or a nonzero exit both give -1, so callers only test for a negative value.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU seconds the main thread (whose id is the process id) has used so far.
double mainThreadCpuSeconds() {
    // Only the main thread's task entry is read, not the whole process, so the worker thread's
    // waiting is not counted.
    std::ifstream stat("/proc/self/task/" + std::to_string(::getpid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Searched from the right because the command name in parentheses may itself contain ')'.
    // Skipping ") " makes the first token field 3, and fields 14 and 15 are user and system time
    // in clock ticks.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; index <= 15 && rest >> field; ++index) {
        if (index == 14 || index == 15)
            ticks += std::atol(field.c_str());
    }
    // For example, 250 ticks at 100 ticks per second gives 2.5 s. An unreadable entry gives 0.
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// All values are in milliseconds.
struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

// Takes the samples by value so it can sort them; empty input gives all zeros. For 150 samples the
// median is index 75.
Figures summarise(std::vector<double> samples) {
    Figures figures;
    if (samples.empty())
        return figures;
    std::sort(samples.begin(), samples.end());
    figures.median = samples[samples.size() / 2];
    figures.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    figures.worst = samples.back();
    return figures;
}

// One status request over the socket, sent from this process; its round trip in
// milliseconds, or a negative value when it failed.
double timedRoundTrip(const std::string& socketPath) {
    // Measures only the request and reply inside this process, without any program start. A
    // missing reply or one that is not ok gives -1.
    AgentRequest status;
    status.command = AgentRequest::Command::status;
    const auto start = Clock::now();
    const auto response = sendAgentRequest(status, socketPath);
    if (!response || !response->ok)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs on the worker thread and fills its output references only on success. It returns false at
// the first failure, after printing which step failed.
bool measure(const QString& folder, const std::string& socketPath, const Words& environment,
             const std::string& tmuxServer, Figures& status, Figures& tmux, Figures& roundTrip,
             double& mainBusy) {
    for (int i = 0; i < kRuns; ++i) {
        AgentRequest run;
        run.command = AgentRequest::Command::run;
        run.project = folder.toStdString();
        run.script = "stream" + std::to_string(i);
        run.waitSeconds = 0;
        // Each of the 40 runs is started through the agent socket with waitSeconds 0 before tmux
        // starts its own copies.
        const auto started = sendAgentRequest(run, socketPath);
        if (!started || !started->ok) {
            std::fprintf(stderr, "run %d did not start\n", i);
            return false;
        }
    }
    // -L gives a server socket of its own, and -f /dev/null loads no user configuration.
    const Words tmuxBase = {"tmux", "-L", tmuxServer, "-f", "/dev/null"};
    Words newSession = tmuxBase;
    // new-session starts the server and the first program in a 200 by 50 window.
    newSession.insert(newSession.end(),
                      {"new-session", "-d", "-x", "200", "-y", "50", streamCommand()});
    if (timedRun(newSession, environment) < 0) {
        std::fprintf(stderr, "tmux did not start a session\n");
        return false;
    }
    // Counts from 1 because the session already holds the first program.
    for (int i = 1; i < kRuns; ++i) {
        Words newWindow = tmuxBase;
        newWindow.insert(newWindow.end(), {"new-window", "-d", streamCommand()});
        if (timedRun(newWindow, environment) < 0) {
            std::fprintf(stderr, "tmux did not open window %d\n", i);
            return false;
        }
    }
    std::this_thread::sleep_for(kSettle);

    Words listSessions = tmuxBase;
    listSessions.push_back("list-sessions");
    const Words statusCommand = {PLOVERKIT_EXECUTABLE, "status"};
    std::vector<double> statusSamples, tmuxSamples, roundTripSamples;
    const double cpuBefore = mainThreadCpuSeconds();
    const auto roundsStart = Clock::now();
    // Each round takes the status command, then list-sessions, then the bare round trip, so all
    // three see the same moment of load.
    for (int round = 0; round < kRounds; ++round) {
        const double ours = timedRun(statusCommand, environment);
        const double theirs = timedRun(listSessions, environment);
        const double socketOnly = timedRoundTrip(socketPath);
        if (ours < 0 || theirs < 0 || socketOnly < 0) {
            std::fprintf(stderr, "a status or list-sessions run failed\n");
            return false;
        }
        statusSamples.push_back(ours);
        tmuxSamples.push_back(theirs);
        roundTripSamples.push_back(socketOnly);
    }
    // Main-thread CPU seconds over the wall seconds of the rounds; 0.9 s of CPU over 3 s gives
    // 0.3, printed as 30%.
    mainBusy = (mainThreadCpuSeconds() - cpuBefore) /
               std::chrono::duration<double>(Clock::now() - roundsStart).count();
    status = summarise(std::move(statusSamples));
    tmux = summarise(std::move(tmuxSamples));
    roundTrip = summarise(std::move(roundTripSamples));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (toolOnPath("tmux").empty())
        return benchmarkFailed("tmux is not installed (not on PATH)");
    const auto project = makeBenchProject("load", packageJson());
    if (!project)
        return benchmarkFailed("the project could not be made");
    const QString& root = project->root;
    const QString& folder = project->folder;
    const std::string& socketPath = project->socketPath;
    // Uses the inherited PATH, or /usr/bin:/bin when none is set.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // Every spawned command gets this environment. TMUX_TMPDIR puts the tmux socket under the
    // project root, which is removed at the end.
    const Words environment = {
        "HOME=" + project->home.toStdString(),
        "PLOVERKIT_AGENT_SOCKET=" + socketPath,
        "TMUX_TMPDIR=" + root.toStdString(),
        "PATH=" + path,
        "LC_ALL=C.UTF-8",
        "TERM=xterm-256color",
    };

    BenchAgentApp agentApp;
    if (!agentApp.start(*project))
        return benchmarkFailed("the project or the agent server did not start");

    // The process id in the name keeps concurrent benchmarks on separate tmux servers.
    const std::string tmuxServer = "pk-bench-" + std::to_string(::getpid());
    Figures status, tmux, roundTrip;
    double mainBusy = 0;
    bool measured = false;
    // Measuring happens on a second thread, leaving the main thread to run app.exec(). The tmux
    // server is killed whatever the result, and the quit is posted to the main queue from this
    // thread. The results are captured by reference and read only after join().
    std::thread measuring([&] {
        measured =
            measure(folder, socketPath, environment, tmuxServer, status, tmux, roundTrip, mainBusy);
        timedRun({"tmux", "-L", tmuxServer, "kill-server"}, environment);
        postToMainQueue([] { QCoreApplication::quit(); });
    });
    // The show rate is measured over the whole event loop, including the time the runs take to
    // start.
    const auto streamingSince = Clock::now();
    app.exec();
    measuring.join();
    // How much of the output the app showed meanwhile: the answers must not come from
    // output left waiting.
    std::int64_t shown = 0;
    int silent = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto run =
            agentApp.model().workspaces().front()->session(QStringLiteral("stream%1").arg(i));
        const std::int64_t text = run ? run->processOutputLog().endOffset() : 0;
        shown += text;
        // || stops at text == 0, so run-> is reached only when text is nonzero, which needs a run.
        // A run that has ended or shown nothing counts as silent.
        silent += text == 0 || !run->status().isActive();
    }
    // For example, 120,000,000 bytes of log text over 10 s gives 12 MB/s.
    const double showRate =
        double(shown) / 1e6 / std::chrono::duration<double>(Clock::now() - streamingSince).count();

    agentApp.stop(10000);
    // Removed only after the agent app has stopped.
    std::filesystem::remove_all(root.toStdString());

    if (!measured)
        return benchmarkFailed("the measurement did not complete");
    // Every run must have streamed and shown its output meanwhile, or the answers came easy.
    if (silent > 0)
        return benchmarkFailed(std::to_string(silent) + " of " + std::to_string(kRuns) +
                               " runs had ended or showed no output");
    std::printf("%d runs streaming %d coloured bytes/s each, %d rounds taken in turn\n", kRuns,
                kBytesPerSecond, kRounds);
    std::printf("ploverkit status command: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms "
                "(target p99 < 20 ms)\n",
                status.median, status.p99, status.worst);
    std::printf(
        "tmux list-sessions:       median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
        tmux.median, tmux.p99, tmux.worst);
    // Each ratio divides our figure by tmux's: median by median and p99 by p99.
    std::printf("ratio of the whole commands: median %.2fx, 99th percentile %.2fx\n",
                status.median / tmux.median, status.p99 / tmux.p99);
    std::printf("socket round trip alone (no command start): median %.2f ms, 99th percentile "
                "%.2f ms, worst %.2f ms\n",
                roundTrip.median, roundTrip.p99, roundTrip.worst);
    // The last figure is kRuns × kBytesPerSecond, so 40 × 1,000,000 = 40 MB/s.
    std::printf(
        "output shown meanwhile: %.1f MB/s of log text, escapes removed (the %d runs write about "
        "%.0f MB/s with escapes while they run)\n",
        showRate, kRuns, kRuns * kBytesPerSecond / 1e6);
    std::printf("main thread busy %.0f%% of the time while measured (below 100%%, it keeps up "
                "with the output)\n",
                mainBusy * 100);
    return 0;
}
