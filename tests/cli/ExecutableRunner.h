#pragma once

// Runs the built executable as a user would, with chosen environment variables and folder,
// and collects what it printed and how it ended.
#include "support/TestPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ploverkit::test {

// The whole of a file, or nothing when it can't be read.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Asks `done` every `step` until it says yes (true) or `limit` has passed (false). These
// tests load no Qt, so they wait by looking again after a short sleep.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The test's own environment, as "NAME=value" entries.
inline std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

struct ExecutableResult {
    std::string standardOutput;
    std::string standardError;
    int status = -1; // the exit status, or -1 when it did not exit normally
};

// Reads what a spawned program writes to the two pipes (a read end may be -1) until both
// close, then reaps it into `result`. Generous: a loaded machine may be slow, but nothing
// here should ever hang; a program still writing after 20 s is killed.
inline void collectUntilExit(pid_t pid, int outFd, int errFd, ExecutableResult& result) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd streams[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* targets[2] = {&result.standardOutput, &result.standardError};
    int open = (outFd >= 0) + (errFd >= 0);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(streams, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<size_t>(got));
            } else {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& stream : streams)
        if (stream.fd >= 0) {
            ::close(stream.fd);
            ::kill(pid, SIGKILL);
        }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where the executable's standard error goes.
enum class ErrorStream {
    pipe,
    // A pseudo-terminal, as in a terminal window; what it shows has its "\r\n" as "\n".
    terminal,
};

// A pseudo-terminal: the master end, and the path of its other end.
inline int openTerminal(std::string& otherEnd) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return -1;
    }
    otherEnd = name;
    return master;
}

inline ExecutableResult runExecutable(const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& setEnvironment,
                                      const std::string& folder = {},
                                      ErrorStream errors = ErrorStream::pipe) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["LC_ALL"] = "C";
    for (const auto& [name, value] : setEnvironment)
        environment[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = arguments;
    words.insert(words.begin(), kExecutable);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    ExecutableResult result;
    std::string terminal;
    if (errors == ErrorStream::terminal) {
        err[0] = openTerminal(terminal);
        err[1] = err[0] < 0 ? -1 : ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (err[1] < 0)
            return result;
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        return result;
    }
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, kExecutable, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }

    collectUntilExit(pid, out[0], err[0], result);
    if (errors == ErrorStream::terminal)
        std::erase(result.standardError, '\r');
    return result;
}

} // namespace ploverkit::test
