// How fast the command line starts. Side by side in one run, median wall time of:
//  (a) `ploverkit status` against a running application (offscreen, on a private socket)
//      and `tmux list-sessions` against a running tmux server (target: no slower);
//  (b) `ploverkit version` and a plain C++ program that prints one line through the
//      standard library, so it loads libstdc++ as the executable does (target: at most
//      1.5 times as long).
// Each pair is run alternately, so both see the same machine load.
#include "Ploverkit/agent/transport/AgentSocketTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 50;
constexpr int kWarmUpRuns = 5;

struct Program {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// Starts the program with its output on /dev/null; the pid, or -1.
pid_t startProgram(const Program& program) {
    std::vector<char*> argv;
    for (const auto& word : program.arguments)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : program.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program to its end; its wall time in milliseconds, or a negative number when it
// failed.
double timedRun(const Program& program) {
    const auto start = Clock::now();
    const pid_t pid = startProgram(program);
    if (pid < 0 || waitForExit(pid) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The medians of `first` and `second`, run alternately; false when a run failed.
bool compare(const Program& first, const Program& second, double& firstMedian,
             double& secondMedian) {
    for (int i = 0; i < kWarmUpRuns; ++i)
        if (timedRun(first) < 0 || timedRun(second) < 0)
            return false;
    std::vector<double> firstTimes, secondTimes;
    for (int i = 0; i < kRuns; ++i) {
        firstTimes.push_back(timedRun(first));
        secondTimes.push_back(timedRun(second));
        if (firstTimes.back() < 0 || secondTimes.back() < 0)
            return false;
    }
    firstMedian = median(firstTimes);
    secondMedian = median(secondTimes);
    return true;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/pk-bench-XXXXXX";
        if (::mkdtemp(pattern))
            path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool waitForSocket(const std::string& path, pid_t application) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (ploverkit::connectAgentSocket(path))
            return true;
        if (::waitpid(application, nullptr, WNOHANG) == application)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void stopApplication(pid_t application) {
    ::kill(application, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (::waitpid(application, nullptr, WNOHANG) == application)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(application, SIGKILL);
    waitForExit(application);
}

} // namespace

int main() {
    TemporaryFolder folder;
    if (folder.path().empty()) {
        std::perror("temporary folder");
        return 1;
    }
    fs::create_directories(folder.path() + "/home");
    const std::string socketPath = folder.path() + "/agent.sock";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    const std::vector<std::string> environment = {
        "HOME=" + folder.path() + "/home",
        "XDG_CONFIG_HOME=" + folder.path() + "/config",
        "XDG_RUNTIME_DIR=" + folder.path(),
        "PLOVERKIT_AGENT_SOCKET=" + socketPath,
        "QT_QPA_PLATFORM=offscreen",
        "SHELL=/bin/sh",
        "PATH=" + path,
        "TMUX_TMPDIR=" + folder.path(),
        "LC_ALL=C.UTF-8",
    };

    // (a) Answering a status request, against running servers.
    const pid_t application = startProgram({{PLOVERKIT_EXECUTABLE}, environment});
    if (application < 0 || !waitForSocket(socketPath, application)) {
        std::fprintf(stderr, "benchmark failed: the application did not start on %s\n",
                     socketPath.c_str());
        return 1;
    }
    const std::string tmuxServer = "pk-bench-" + std::to_string(::getpid());
    const bool tmuxStarted =
        timedRun(
            {{"tmux", "-L", tmuxServer, "-f", "/dev/null", "new-session", "-d"}, environment}) >= 0;
    double status = 0, tmux = 0;
    const bool statusMeasured =
        tmuxStarted &&
        compare({{PLOVERKIT_EXECUTABLE, "status"}, environment},
                {{"tmux", "-L", tmuxServer, "list-sessions"}, environment}, status, tmux);
    timedRun({{"tmux", "-L", tmuxServer, "kill-server"}, environment});
    stopApplication(application);
    if (!tmuxStarted) {
        std::fprintf(stderr, "benchmark failed: tmux did not start a server (is it on PATH?)\n");
        return 1;
    }
    if (!statusMeasured) {
        std::fprintf(stderr, "benchmark failed: a ploverkit status or tmux list-sessions run "
                             "did not end with status 0\n");
        return 1;
    }

    // (b) Starting and printing one line, with nothing to talk to.
    double version = 0, plain = 0;
    if (!compare({{PLOVERKIT_EXECUTABLE, "version"}, environment},
                 {{PLOVERKIT_PRINT_LINE}, environment}, version, plain)) {
        std::fprintf(stderr, "benchmark failed: a ploverkit version or plain print run did not "
                             "end with status 0\n");
        return 1;
    }

    std::printf("median of %d runs each\n", kRuns);
    std::printf("ploverkit status: %.2f ms   tmux list-sessions: %.2f ms   ratio %.2fx "
                "(target <= 1)\n",
                status, tmux, status / tmux);
    std::printf("ploverkit version: %.2f ms   plain C++ print: %.2f ms   ratio %.2fx "
                "(target <= 1.5x)\n",
                version, plain, version / plain);
    return 0;
}
