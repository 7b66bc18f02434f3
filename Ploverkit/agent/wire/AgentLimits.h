#pragma once

#include <cstdint>

namespace ploverkit {

// The bounds and defaults of agent requests, one set for the command line, the MCP server,
// the application that answers both, and the usage text that tells the user about them.

// The longest wait a request can ask for, in seconds; a longer one is cut to it.
inline constexpr int kLongestWaitSeconds = 600;
// The most lines of output one answer carries; a larger count is cut to it.
inline constexpr std::int64_t kOutputTailMaxLines = 2000;

// How long a command waits when its request gives no time, in seconds.
inline constexpr int kRunWaitSeconds = 10; // run and restart
inline constexpr int kWaitCommandWaitSeconds = 30;
inline constexpr int kInputWaitSeconds = 2;

// How many lines of output an answer carries when its request gives no count.
inline constexpr std::int64_t kDefaultOutputLines = 40;
inline constexpr std::int64_t kStopOutputLines = 20;
inline constexpr std::int64_t kOutputCommandLines = 200;

} // namespace ploverkit
