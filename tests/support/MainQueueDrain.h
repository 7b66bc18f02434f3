#pragma once

// Lets the work that the model and the views have handed to the main queue happen, without
// waiting for a time: a marker posted behind everything queued so far is waited for, in
// `hops` rounds, so that work queued by work of the round before (a workspace's change
// forwarded to the model, then a view's refresh) is done too.
#include "Ploverkit/runs/session/MainQueue.h"
#include "support/EventLoopWait.h"

namespace ploverkit::test {

inline bool drainMainQueue(int hops = 3) {
    for (int hop = 0; hop < hops; ++hop) {
        bool reached = false;
        postToMainQueue([&reached] { reached = true; });
        if (!waitUntil([&reached] { return reached; }))
            return false;
    }
    return true;
}

} // namespace ploverkit::test
