#pragma once

namespace ploverkit {

// Whether the caller runs on the process's main thread, the one that runs the event loop
// and owns the model. One compare of thread identities, cached per thread.
bool isOnMainThread();

// Ends the process with a line naming `caller`: a main-thread-only entry point was called
// from another thread, and going on would race on state that has no lock.
[[noreturn]] void stopOffMainThread(const char* caller);

} // namespace ploverkit

// Marks an entry point that only the main thread may call. Checked in every build: the check
// is a compare, and a call from another thread is a race that no later test would see.
#define PLOVERKIT_ASSERT_MAIN_THREAD()                                                             \
    do {                                                                                           \
        if (!::ploverkit::isOnMainThread())                                                        \
            ::ploverkit::stopOffMainThread(__PRETTY_FUNCTION__);                                   \
    } while (false)
