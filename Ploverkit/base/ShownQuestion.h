#pragma once

#include <functional>

namespace ploverkit {

// A question to the user that is on the screen, as whatever showed it gives it back. Both
// do nothing once it has gone.
struct ShownQuestion {
    // Takes it off the screen unanswered, when nobody waits for it any more: its answer is
    // then no.
    std::function<void()> withdraw;
    // Brings it into sight again, in front of the other windows, as when it was asked: the
    // person may have put it out of sight since.
    std::function<void()> present;
};

} // namespace ploverkit
