#pragma once

#include "Ploverkit/agent/server/AgentError.h"
#include "Ploverkit/agent/wire/AgentLimits.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"

#include <QByteArray>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>

namespace ploverkit {

// A run record carries at most kOutputTailMaxLines lines of output, and at most this many
// UTF-8 bytes of them.
inline constexpr std::size_t kOutputTailMaxBytes = 200'000;

// The last `lineCount` lines (clamped to 1...kOutputTailMaxLines) of a terminal's text, each
// without trailing spaces, joined with LF, and at most the last 200,000 UTF-8 bytes of that; a
// character cut at the front reads as U+FFFD. Every Unicode line break splits lines (CR LF
// once), and empty lines count.
std::string outputTail(QStringView text, std::int64_t lineCount);

// The bytes an input request types: its text with CR LF and LF made CR, then each key's
// bytes (names looked up lower-cased). Fails with unknownKey for the first name that is no
// key (as sent), or with nothingToType when nothing would be typed.
Expected<QByteArray, AgentError> agentInputBytes(const AgentRequest& request);

// How long a wait lasts: the requested seconds clamped to 0...kLongestWaitSeconds, or
// `defaultSeconds` when none was given or the value is not finite.
double effectiveWaitSeconds(std::optional<double> requested, double defaultSeconds);

// Seconds as the wire reports them: to the nearest tenth, halves away from zero.
double roundedToTenths(double seconds);

} // namespace ploverkit
