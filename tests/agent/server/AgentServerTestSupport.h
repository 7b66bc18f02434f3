#pragma once

#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace ploverkit::test {

// Waits for a client running on another thread while the main thread serves requests.
template <typename T> T awaitOnMainThread(std::future<T>& future, int milliseconds = 15000) {
    waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              milliseconds);
    return future.get();
}

inline int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The process's open sockets only: what a connection holds, without the files and pipes
// that other work (a run's polls, its output) opens and closes meanwhile.
inline int openSocketCount() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:"))
            ++count;
    return count;
}

// A private folder for one test, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/pk-server-XXXXXX";
        if (::mkdtemp(pattern))
            path_ = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sends raw bytes (ignoring a failed write, as a server may close early), optionally
// half-closes, and reads one line back; no value when the server closed without a byte.
inline std::optional<std::string> rawExchange(const std::string& socketPath,
                                              const std::string& bytes, bool closeWriting = false) {
    auto connection = connectAgentSocket(socketPath);
    if (!connection)
        return "connect: " + connection.error().message();
    setSocketTimeout(connection->get(), SocketTimeoutOption::receive, 60);
    (void)writeAll(bytes, connection->get());
    if (closeWriting)
        ::shutdown(connection->get(), SHUT_WR);
    auto line = readMessageLine(connection->get(), agentResponseSizeCap);
    if (!line)
        return "read: " + line.error().message();
    return *line;
}

inline constexpr const char* didNotUnderstand = "Ploverkit didn’t understand that request: ";

} // namespace ploverkit::test
