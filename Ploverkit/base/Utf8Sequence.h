#pragma once

#include <cstddef>
#include <string_view>

namespace ploverkit {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.

// The byte sequence that starts at `bytes[position]`.
struct Utf8Sequence {
    enum class Kind {
        complete,  // a whole character, of `length` bytes
        truncated, // well-formed so far, but `bytes` ends after its first `length` bytes
        illFormed, // its maximal ill-formed subpart is `length` bytes (at least 1)
    };
    Kind kind;
    std::size_t length;
    char32_t character = 0; // the code point, when complete
};
Utf8Sequence measureUtf8Sequence(std::string_view bytes, std::size_t position);

// Length of the longest prefix of `bytes` that is complete, well-formed UTF-8. The prefix
// always ends at a character start.
std::size_t validUtf8PrefixLength(std::string_view bytes);

} // namespace ploverkit
