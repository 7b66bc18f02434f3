#pragma once

// A stand-in for the application's agent socket whose answers wait: it reads the request
// line of every connection and holds the connection until `release`, then answers each
// held one and every later one at once with a fixed line. Requests for which `quick` holds
// are answered at once all along.
#include "Ploverkit/base/UniqueFd.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ploverkit::test {

class HoldingAgentServer {
public:
    HoldingAgentServer(std::string socketPath, std::string answer,
                       std::function<bool(const std::string& request)> quick = {})
        : path_(std::move(socketPath))
        , answer_(std::move(answer) + "\n")
        , quick_(std::move(quick))
        , listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy leaves the last byte of sun_path as the zeroed terminator, so a path too long
        // for it is cut to fit.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (listener_ &&
            ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0 &&
            ::listen(listener_.get(), 256) == 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~HoldingAgentServer() {
        // The serving thread checks stop_ before each 50 ms poll, so the join waits about that
        // long once no connection is being read.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::unlink(path_.c_str());
    }
    HoldingAgentServer(const HoldingAgentServer&) = delete;
    HoldingAgentServer& operator=(const HoldingAgentServer&) = delete;

    bool isListening() const { return thread_.joinable(); }

    int heldCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(held_.size());
    }

    // Connections that sent their request so far.
    int receivedCount() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    void release() {
        std::lock_guard lock(mutex_);
        // released_ is set under the same lock the serving thread takes before it decides. Each
        // connection is therefore either already in held_ and answered here, or sees released_ and
        // is answered at once.
        released_ = true;
        for (UniqueFd& connection : held_)
            answer(connection.get());
        held_.clear();
    }

private:
    void answer(int fd) const {
        // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the test
        // process; the send's result is not checked.
        [[maybe_unused]] const auto sent = ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    }

    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection)
                continue;
            std::string request;
            char byte;
            // Reading one byte at a time consumes nothing past the newline; end of stream or a
            // read error also ends the request.
            while (::read(connection.get(), &byte, 1) == 1 && byte != '\n')
                request.push_back(byte);
            std::lock_guard lock(mutex_);
            ++received_;
            // quick_ gets the request without its newline; an empty function counts as no.
            if (released_ || (quick_ && quick_(request)))
                answer(connection.get());
            else
                held_.push_back(std::move(connection));
        }
    }

    std::string path_;
    std::string answer_;
    std::function<bool(const std::string&)> quick_;
    UniqueFd listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    bool released_ = false;
    int received_ = 0;
    std::vector<UniqueFd> held_;
    std::thread thread_;
};

} // namespace ploverkit::test
