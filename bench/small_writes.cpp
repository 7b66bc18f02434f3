// What a program that writes its output one byte at a time costs: 2 MB of coloured text,
// one write per byte, through a ScriptRunSession (reader, log, screen, prompt detection),
// side by side with the tmux server showing the same program in a window. Prints the CPU
// time of the application (all its threads) and of the tmux server, their ratio (target:
// at most 1.2x), the wall times and our context switches. Rounds alternate; medians. Each
// side's program must end with status 0 and the session must show all of its text: a
// program that died at once costs nothing, and would read as a win.
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "support/BenchCheck.h"
#include "support/ColourLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace ploverkit;
using namespace ploverkit::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kBytes = 2'000'000;
constexpr int kRounds = 3;

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

rusage selfUsage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

// User plus system CPU of `pid` in seconds, from /proc.
double processCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int index = 3; index <= 15 && rest >> field; ++index) {
        if (index == 14)
            utime = std::atol(field.c_str());
        if (index == 15)
            stime = std::atol(field.c_str());
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

struct Sample {
    std::string failure; // empty when the side did the work
    double cpu = 0;
    double wall = 0;
    long switches = 0;
};

// The run through a ScriptRunSession; a failure unless colour_stream ended with status 0 and
// the log shows all of its text.
Sample runOurs(std::int64_t expectedText) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("bytes"), {}}, PackageManager::npm);
    const rusage before = selfUsage();
    const auto start = Clock::now();
    session->launchProcess(QStringLiteral(PLOVERKIT_COLOUR_STREAM),
                           {QStringLiteral("single"), QString::number(kBytes)},
                           {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                           QDir::tempPath(), QStringLiteral("colour_stream"));
    spinUntilEnded(*session, std::chrono::milliseconds(5));
    const rusage after = selfUsage();
    Sample sample;
    sample.cpu = cpuSeconds(after) - cpuSeconds(before);
    sample.wall = std::chrono::duration<double>(Clock::now() - start).count();
    sample.switches = (after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw);
    sample.failure = runFailure(*session, expectedText, "the session's colour_stream").value_or("");
    return sample;
}

// The same program in a window of the tmux server; a failure unless it ended with status 0
// and the server's processor time could be read.
Sample runTmux(const std::string& tmux, pid_t server, int round, const std::string& folder) {
    const std::string signal = "done" + std::to_string(round);
    const std::string statusFile = folder + "/status" + std::to_string(round);
    const double before = processCpuSeconds(server);
    const auto start = Clock::now();
    const std::string window = std::string(PLOVERKIT_COLOUR_STREAM) + " single " +
                               std::to_string(kBytes) + "; echo $? > " + statusFile + "; " + tmux +
                               " wait-for -S " + signal;
    Sample sample;
    if (std::system((tmux + " new-window -d '" + window + "'").c_str()) != 0 ||
        std::system((tmux + " wait-for " + signal).c_str()) != 0) {
        sample.failure = "tmux did not run the window";
        return sample;
    }
    const double after = processCpuSeconds(server);
    sample.cpu = after - before;
    sample.wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream written(statusFile);
    int status = -1;
    if (before < 0 || after < 0)
        sample.failure = "the tmux server's processor time could not be read";
    else if (!(written >> status) || status != 0)
        sample.failure = "colour_stream in tmux ended with status " + std::to_string(status);
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (toolOnPath("tmux").empty())
        return benchmarkFailed("tmux is not installed (not on PATH)");
    char pattern[] = "/tmp/pk-bench-bytes-XXXXXX";
    if (!::mkdtemp(pattern))
        return benchmarkFailed("no temporary folder");
    const std::string folder = pattern;
    const std::int64_t expectedText = loggedTextSize(colouredBytes(std::size_t(kBytes)));
    const std::string tmux =
        "tmux -L pk-bench-bytes-" + std::to_string(::getpid()) + " -f /dev/null";
    if (std::system((tmux + " new-session -d -x 80 -y 24 'sleep 3600'").c_str()) != 0)
        return benchmarkFailed("tmux did not start a server");
    const pid_t server = pid_t(std::atol(output(tmux + " display-message -p '#{pid}'").c_str()));
    std::vector<double> ourCpu, ourWall, tmuxCpu, tmuxWall, switches;
    std::string failure = server > 0 ? "" : "the tmux server's pid could not be read";
    for (int round = 0; round < kRounds && failure.empty(); ++round) {
        const Sample ours = runOurs(expectedText);
        const Sample theirs = runTmux(tmux, server, round, folder);
        failure = !ours.failure.empty() ? ours.failure : theirs.failure;
        ourCpu.push_back(ours.cpu);
        ourWall.push_back(ours.wall);
        switches.push_back(double(ours.switches));
        tmuxCpu.push_back(theirs.cpu);
        tmuxWall.push_back(theirs.wall);
    }
    std::system((tmux + " kill-server").c_str());
    std::filesystem::remove_all(folder);
    if (!failure.empty())
        return benchmarkFailed(failure);
    std::printf("%ld bytes written one at a time, median of %d alternating rounds\n", kBytes,
                kRounds);
    std::printf("application CPU: %.2f s (wall %.2f s, %.0f context switches)\n", median(ourCpu),
                median(ourWall), median(switches));
    std::printf("tmux server CPU: %.2f s (wall %.2f s)\n", median(tmuxCpu), median(tmuxWall));
    std::printf("ratio application / tmux: %.2fx (target <= 1.2x)\n",
                median(ourCpu) / median(tmuxCpu));
    return 0;
}
