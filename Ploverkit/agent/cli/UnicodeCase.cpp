#include "Ploverkit/agent/cli/UnicodeCase.h"

#include <cstdint>
#include <locale.h>
#include <wctype.h>

namespace ploverkit {

namespace {

// Case mapping of all of Unicode, whatever locale the process runs in. Without the C.UTF-8
// locale only ASCII letters change.
locale_t unicodeLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    const locale_t locale = unicodeLocale();
    return locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
}

// The code point that starts `text`, and its length in bytes; 0 bytes when the sequence is not
// well-formed UTF-8.
char32_t decode(std::string_view text, std::size_t& length) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    length = 0;
    std::size_t count = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < count)
        return 0;
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[count] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    length = count;
    return value;
}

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
        std::size_t length = 0;
        const char32_t c = decode(text, length);
        if (length == 0) {
            result.push_back(text[0]);
            text.remove_prefix(1);
            continue;
        }
        encode(lowerCodePoint(c), result);
        text.remove_prefix(length);
    }
    return result;
}

} // namespace ploverkit
