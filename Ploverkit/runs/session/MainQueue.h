#pragma once

#include "Ploverkit/base/MainThread.h"

#include <functional>

class QObject;

namespace ploverkit {

// The one context object that every hop to the main thread goes through, so that work
// posted from one thread runs on the main thread in the order it was posted.
QObject* mainQueueContext();

// Runs `work` on the main thread on a later turn of its event loop. Safe from any thread
// once the QCoreApplication exists.
void postToMainQueue(std::function<void()> work);

// Runs `work` on the main thread after `milliseconds` have passed on the monotonic clock.
void postToMainQueueAfter(int milliseconds, std::function<void()> work);

} // namespace ploverkit
