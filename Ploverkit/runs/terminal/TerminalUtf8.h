#pragma once

#include <cstdint>

namespace ploverkit::terminal_utf8 {

// Writes `codePoint` (a valid scalar value) as UTF-8 at `out`; returns the end.
inline char* encode(char32_t codePoint, char* out) {
    const auto c = static_cast<std::uint32_t>(codePoint);
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Reads one code point of UTF-8 that `encode` wrote, stopping at `end`.
inline char32_t decode(const char*& in, const char* end) {
    const auto lead = static_cast<unsigned char>(*in++);
    int trailing = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    std::uint32_t c = trailing == 0 ? lead : lead & (0x3Fu >> trailing);
    for (; trailing > 0 && in < end; --trailing)
        c = (c << 6) | (static_cast<unsigned char>(*in++) & 0x3Fu);
    return static_cast<char32_t>(c);
}

} // namespace ploverkit::terminal_utf8
