#pragma once

// A stand-in for the application's agent socket: it answers each connection, in turn, with
// the next canned line, and keeps the request lines it read. Header-only, so that every
// test binary can use it.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ploverkit::test {

// A fresh folder under /tmp (short enough for a socket path), removed with its contents.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/pk-test-XXXXXX";
        if (::mkdtemp(pattern))
            path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class FakeAgentServer {
public:
    // As an answer: none, the connection held open until the client closes it, as by an
    // application that waits for the user's answer to a question.
    static constexpr const char* kUnanswered = "(unanswered)";

    FakeAgentServer(std::string socketPath, std::vector<std::string> answers)
        : path_(std::move(socketPath))
        , answers_(std::move(answers)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        listening_ =
            listener_ >= 0 &&
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, 8) == 0;
        if (listening_)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeAgentServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
        ::unlink(path_.c_str());
    }
    FakeAgentServer(const FakeAgentServer&) = delete;
    FakeAgentServer& operator=(const FakeAgentServer&) = delete;

    bool isListening() const { return listening_; }

    std::vector<std::string> receivedLines() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve() {
        for (const auto& answer : answers_) {
            const int connection = acceptOne();
            if (connection < 0)
                return;
            std::string line;
            char byte;
            while (::read(connection, &byte, 1) == 1 && byte != '\n')
                line.push_back(byte);
            {
                std::lock_guard lock(mutex_);
                received_.push_back(line);
            }
            if (answer == kUnanswered) {
                waitForHangUp(connection);
                ::close(connection);
                continue;
            }
            const std::string reply = answer + "\n";
            [[maybe_unused]] const auto written =
                ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    // Until the client closes its end, in short steps so that the destructor never hangs.
    void waitForHangUp(int connection) {
        while (!stop_) {
            pollfd entry{connection, POLLIN, 0};
            char byte;
            if (::poll(&entry, 1, 50) > 0 && ::read(connection, &byte, 1) <= 0)
                return;
        }
    }

    // Waits in short steps so that the destructor never hangs on a client that never came.
    int acceptOne() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0)
                return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return -1;
    }

    std::string path_;
    std::vector<std::string> answers_;
    int listener_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

} // namespace ploverkit::test
