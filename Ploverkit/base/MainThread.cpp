#include "Ploverkit/base/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ploverkit {

bool isOnMainThread() {
    // On Linux the main thread's id is the process id.
    thread_local const bool onMainThread = ::gettid() == ::getpid();
    return onMainThread;
}

void stopOffMainThread(const char* caller) {
    std::fprintf(stderr, "Ploverkit: %s was called off the main thread\n", caller);
    std::abort();
}

} // namespace ploverkit
