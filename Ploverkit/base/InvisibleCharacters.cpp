/*
 * Classifies one code point against fixed sets of invisible characters, judges joiners by their
 * neighbours, and formats a code point as an escape.
 */
#include "Ploverkit/base/InvisibleCharacters.h"

#include <cstdio>

namespace ploverkit {

namespace {

bool isBidirectionalControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isLineOrParagraphSeparator(char32_t c) {
    return c == 0x2028 || c == 0x2029;
}

bool isZeroWidth(char32_t c) {
    return c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

bool isJoiner(char32_t c) {
    return c == 0x200C || c == 0x200D;
}

// An end of the text counts as ASCII: there is nothing to join.
bool isAscii(char32_t c) {
    return c < 0x80;
}

} // namespace

bool isInvisibleInName(char32_t character, char32_t before, char32_t after) {
    // A joiner between two non-ASCII characters, such as the parts of an emoji, is treated as
    // visible.
    if (isJoiner(character))
        return isAscii(before) || isAscii(after);
    return isBidirectionalControl(character) || isLineOrParagraphSeparator(character) ||
           isZeroWidth(character);
}

std::string nameEscape(char32_t character) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
    return escape;
}

} // namespace ploverkit
