#pragma once

#include "Ploverkit/base/Utf8Sequence.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ploverkit {

// UTF-8 decoding of output that arrives in arbitrary pieces. A character split across two
// reads must appear once, whole, and garbage must neither stall the output forever nor be
// passed on as invalid UTF-8.

// Appends `bytes` to `out`, replacing every ill-formed sequence by U+FFFD: each maximal
// subpart of an ill-formed sequence gives one replacement character.
void appendRepairedUtf8(std::string& out, std::string_view bytes);

// What to do with the bytes that wait for decoding.
struct Utf8CarryDecision {
    enum class Action {
        decodePrefix, // decode the first `prefixLength` bytes, keep the rest (0 to 3 bytes)
        holdAll,      // decode nothing yet: the bytes may still become a character
        repairPrefix, // decode the first `prefixLength` bytes with replacement characters,
                      // keep the rest (0 to 3 bytes: a character still arriving)
    };
    Action action = Action::holdAll;
    std::size_t prefixLength = 0;
};

// The carry rule: decode all but the last k bytes strictly for the smallest k in 0...3
// that works; when none does, hold up to `kMaxHeldUtf8Bytes` bytes, and beyond that
// repair them, all but a character the bytes end in the middle of: an ill-formed byte
// earlier on must not cost the next piece the rest of that character.
inline constexpr std::size_t kMaxHeldUtf8Bytes = 8;
Utf8CarryDecision decideUtf8Carry(std::string_view pending);

// A decoder that keeps its carry between pieces.
class Utf8CarryDecoder {
public:
    // Takes the next piece of raw bytes and returns the valid UTF-8 that can be decoded now.
    std::string decode(std::string_view piece);

    // Forgets the bytes held back from earlier pieces.
    void discardHeldBytes() { held_.clear(); }

private:
    std::string held_;
};

} // namespace ploverkit
