#pragma once

#include "Ploverkit/agent/server/AgentPeer.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ploverkit {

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
