#pragma once

#include <functional>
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

} // namespace ploverkit
