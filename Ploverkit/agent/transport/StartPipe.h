#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <string>

namespace ploverkit {

// When the command line starts the application, it passes the write end of a pipe as
// descriptor 3 and names it in this environment variable. The application holds it for its
// life, so the command line learns when the copy it started has ended; a copy that cannot
// accept agents writes the reason into it before it leaves.
inline constexpr const char* kStartPipeVariable = "PLOVERKIT_START_PIPE";
inline constexpr int kStartPipeDescriptor = 3;
// The most of a reason the command line reads.
inline constexpr std::size_t kStartPipeReasonLimit = 4096;

// In the application: the start pipe, when the environment names one and it is a pipe. The
// variable is removed either way, so that nothing the application starts inherits it.
UniqueFd takeStartPipe();

// Writes `reason` into the start pipe; a failure is ignored (the command line may be gone).
void tellStartPipe(int startPipe, const std::string& reason);

} // namespace ploverkit
