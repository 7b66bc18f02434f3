/*
 * Provides test doubles for the agent MCP server. WrittenLines records every chunk passed to the
 * server's Write callback under a mutex and wakes waiters through a condition variable, so a test
 * thread can block in waitFor or waitUntil until output arrives; answers() then checks each chunk
 * and parses it. FakeApplication supplies the Send callback: it appends each request to a locked
 * list and returns whatever its Reply produces, with okReply, okOnceReleased and notRunning as
 * ready-made replies. Both classes hand out lambdas that capture this, so each object must outlive
 * any server holding those callbacks.
 */
#pragma once

#include "Ploverkit/agent/mcp/AgentMCPServer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ploverkit::test {

// Collects what the server writes, one entry per write call.
class WrittenLines {
public:
    // Each write appends one entry, then notifies all waiters so every pending wait_for re-runs
    // its predicate against the new list.
    AgentMCPServer::Write writer() {
        return [this](std::string_view bytes) {
            const std::lock_guard guard(mutex_);
            writes_.emplace_back(bytes);
            changed_.notify_all();
        };
    }

    // Returns a copy taken under the lock, so the caller can iterate while the server keeps
    // writing.
    std::vector<std::string> writes() const {
        const std::lock_guard guard(mutex_);
        return writes_;
    }

    // Each write parsed as JSON; every write must be exactly one line.
    std::vector<nlohmann::json> answers() const;

    // Waits (generously) until the writes so far satisfy `done`.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                   std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        // wait_for checks the predicate before sleeping, so writes that already satisfy done
        // return true at once; false means the limit passed first. done runs with mutex_ held, so
        // it must not call writes() or answers(), which would lock the same std::mutex again.
        return changed_.wait_for(lock, limit, [&] { return done(writes_); });
    }

    // Waits (generously) until at least `count` writes have arrived.
    bool waitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return writes_.size() >= count; });
    }

private:
    // Mutable so the const readers writes() and answers() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> writes_;
};

// A stand-in for the application: records each request and answers with `reply`.
class FakeApplication {
public:
    using Reply = std::function<Expected<AgentResponse, AgentExchangeError>(const AgentRequest&)>;

    explicit FakeApplication(Reply reply = okReply())
        : reply_(std::move(reply)) {}

    AgentMCPServer::Send sender() {
        return [this](const AgentRequest& request) {
            {
                const std::lock_guard guard(mutex_);
                requests_.push_back(request);
            }
            // The reply runs outside the lock, so a blocking reply such as okOnceReleased does not
            // stop other calls from recording requests or requests() from reading them.
            return reply_(request);
        };
    }

    std::vector<AgentRequest> requests() const {
        const std::lock_guard guard(mutex_);
        return requests_;
    }

    static Reply okReply() {
        return [](const AgentRequest&) -> Expected<AgentResponse, AgentExchangeError> {
            AgentResponse response;
            response.ok = true;
            response.note = "done";
            return response;
        };
    }

    // Answers ok once `released` is ready, holding each call until then.
    static Reply okOnceReleased(std::shared_future<void> released) {
        return [released](const AgentRequest&) -> Expected<AgentResponse, AgentExchangeError> {
            // Every call blocks here on the shared state until the test makes the future ready, so
            // several held calls are released together.
            released.wait();
            AgentResponse response;
            response.ok = true;
            return response;
        };
    }

    static Reply notRunning() {
        return [](const AgentRequest&) -> Expected<AgentResponse, AgentExchangeError> {
            return unexpected(
                AgentExchangeError{AgentSocketError::of(AgentSocketError::Kind::notRunning)});
        };
    }

private:
    Reply reply_;
    mutable std::mutex mutex_;
    std::vector<AgentRequest> requests_;
};

// A write that parses badly becomes a discarded JSON value, because parse is called with
// exceptions turned off.
inline std::vector<nlohmann::json> WrittenLines::answers() const {
    std::vector<nlohmann::json> parsed;
    for (const std::string& write : writes()) {
        // A write passes only if it is non-empty, ends in '\n' and has no earlier '\n'. For
        // example, "{}\n" passes, but for "{}\n{}\n" the first newline is at index 2, not 5. A
        // failing write is kept as a JSON string, so comparisons show it instead of throwing.
        if (write.empty() || write.back() != '\n' || write.find('\n') != write.size() - 1)
            parsed.push_back("not one line: " + write);
        else
            parsed.push_back(nlohmann::json::parse(write, nullptr, false));
    }
    return parsed;
}

} // namespace ploverkit::test
