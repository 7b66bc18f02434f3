#pragma once

#include <malloc.h>

namespace ploverkit {

// The allocator gives each new thread that allocates an arena of its own, up to eight per
// core. The app starts threads all day (a reader per run, prompt-detection workers, socket
// workers), and memory freed in an arena stays with that arena: after many runs the
// scattered free memory of dozens of arenas added a good third to what the app held, even
// after malloc_trim. Two arenas (the main thread's, and one shared by all the others, which
// allocate little) keep the resident memory close to what is in use.
// Call before the process starts any thread.
inline void limitAllocatorArenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

} // namespace ploverkit
