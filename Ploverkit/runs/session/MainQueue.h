#pragma once

#include <QtGlobal>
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

// Whether the caller runs on the application's main thread (true before the application
// exists, when there is only one thread that matters).
bool isOnMainThread();

} // namespace ploverkit

// Marks an entry point that only the main thread may call; checked in debug builds only.
#define PLOVERKIT_ASSERT_MAIN_THREAD()                                                             \
    Q_ASSERT_X(::ploverkit::isOnMainThread(), Q_FUNC_INFO, "called off the main thread")
