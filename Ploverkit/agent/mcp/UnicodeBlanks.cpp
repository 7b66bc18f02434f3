/*
 * Trims Unicode blanks, and optionally line ends, from both ends of UTF-8 text without copying,
 * returning a narrower view into the caller's buffer. decodeFirst reads one code point at a time,
 * trim walks forward over the prefix and then backward over the suffix, and a predicate picks the
 * code points to drop. Malformed bytes stop the walk at that end, so broken text is kept rather
 * than cut.
 */
#include "Ploverkit/agent/mcp/UnicodeBlanks.h"

#include <cstddef>
#include <cstdint>

namespace ploverkit {

namespace {

// The space separators of Unicode (general category Zs) and the tab.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == U'\u00A0' || c == U'\u1680' ||
           (c >= U'\u2000' && c <= U'\u200A') || c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

bool isLineEnd(char32_t c) {
    // U+000A through U+000D are line feed, vertical tab, form feed and carriage return.
    return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

bool isBlankOrLineEnd(char32_t c) {
    return isBlank(c) || isLineEnd(c);
}

// Lies outside Unicode's range, so no predicate matches it.
constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// Decodes the code point that starts at `text[0]` and fills its length; malformed bytes give
// kNoCodePoint, which is never trimmed.
char32_t decodeFirst(std::string_view text, std::size_t& length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t count = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        value = lead & 0x07;
    } else {
        length = 1;
        return kNoCodePoint;
    }
    // A sequence cut off by the end of the view, such as only E3 80 of a three-byte code point,
    // counts as malformed.
    if (text.size() < count) {
        length = 1;
        return kNoCodePoint;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return kNoCodePoint;
        }
        value = (value << 6) | (next & 0x3F);
    }
    length = count;
    return value;
}

template <typename Predicate> std::string_view trim(std::string_view text, Predicate matches) {
    while (!text.empty()) {
        std::size_t length = 0;
        if (!matches(decodeFirst(text, length)))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the start of the last code point.
        std::size_t start = text.size() - 1;
        // Steps back at most three bytes. For U+3000 (E3 80 80) the scan passes the two 80 bytes
        // and stops on E3, three bytes from the end.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t length = 0;
        const char32_t last = decodeFirst(text.substr(start), length);
        // The decoded code point must end exactly at the view's end. Otherwise the tail is a
        // broken sequence and is kept.
        if (start + length != text.size() || !matches(last))
            break;
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    return trim(text, isBlank);
}

std::string_view trimWhitespaceAndLineEnds(std::string_view text) {
    return trim(text, isBlankOrLineEnd);
}

} // namespace ploverkit
