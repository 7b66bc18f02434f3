/*
 * Lowercases UTF-8 text one code point at a time. lowercased walks the text with
 * measureUtf8Sequence, lowerCodePoint maps each complete sequence, and encode writes the result
 * back as UTF-8. ASCII is mapped by arithmetic; other code points go through towlower_l with a
 * C.UTF-8 locale that is created once and shared by every call.
 */
#include "Ploverkit/agent/cli/UnicodeCase.h"

#include "Ploverkit/base/Utf8Sequence.h"

#include <locale.h>
#include <wctype.h>

namespace ploverkit {

namespace {

// Case mapping of all of Unicode, whatever locale the process runs in. Without the C.UTF-8
// locale only ASCII letters change.
locale_t unicodeLocale() {
    // Created on first use and never freed. If newlocale fails, the null result is cached and
    // non-ASCII characters stay unchanged.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    const locale_t locale = unicodeLocale();
    return locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
}

// Writes one to four bytes depending on the code point's range; U+00E4 (below 0x800) gives
// 0xC0|0x03 = 0xC3, then 0x80|0x24 = 0xA4.
void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string lowercased(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence sequence = measureUtf8Sequence(text, 0);
        // An incomplete or invalid sequence copies only its first byte and advances by one, so
        // valid text after it is still lowered.
        if (sequence.kind != Utf8Sequence::Kind::complete) {
            result.push_back(text[0]);
            text.remove_prefix(1);
            continue;
        }
        encode(lowerCodePoint(sequence.character), result);
        text.remove_prefix(sequence.length);
    }
    return result;
}

} // namespace ploverkit
