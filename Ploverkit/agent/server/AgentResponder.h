#pragma once

#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ploverkit {

// Whether the client that sent one request is still there. The socket server reports a
// client that hung up before its answer; whoever holds the request may then drop work that
// nobody waits for. Main thread only.
class AgentPeer {
public:
    bool hasHungUp() const { return hasHungUp_; }

    // Calls `hungUp` once when the client hangs up; at once when it already has.
    void whenHungUp(std::function<void()> hungUp) {
        if (hasHungUp_)
            hungUp();
        else
            observers_.push_back(std::move(hungUp));
    }

    // Called by the server.
    void reportHungUp() {
        if (hasHungUp_)
            return;
        hasHungUp_ = true;
        for (auto& observer : std::exchange(observers_, {}))
            observer();
    }

private:
    bool hasHungUp_ = false;
    std::vector<std::function<void()>> observers_;
};

// Delivers the answer to one request. Call it once, on the main thread, now or later; a
// responder that is dropped without being called closes the connection without an answer.
// It also tells whether the request's client is still there.
class AgentResponder {
public:
    AgentResponder() = default;

    template <typename Answer>
    requires(!std::same_as<std::remove_cvref_t<Answer>, AgentResponder> &&
             std::invocable<Answer&, AgentResponse>)
        AgentResponder(Answer answer, std::shared_ptr<AgentPeer> peer = nullptr)
        : answer_(std::move(answer))
        , peer_(peer ? std::move(peer) : std::make_shared<AgentPeer>()) {}

    void operator()(AgentResponse response) const {
        if (answer_)
            answer_(std::move(response));
    }
    explicit operator bool() const { return static_cast<bool>(answer_); }

    // The request's client; a responder made without one has a client that never leaves.
    const std::shared_ptr<AgentPeer>& peer() const { return peer_; }

private:
    std::function<void(AgentResponse)> answer_;
    std::shared_ptr<AgentPeer> peer_ = std::make_shared<AgentPeer>();
};

} // namespace ploverkit
