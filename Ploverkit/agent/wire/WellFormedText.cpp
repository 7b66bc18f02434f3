#include "Ploverkit/agent/wire/WellFormedText.h"

#include <cstdio>

namespace ploverkit {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `text[i]`, or 0 when none
// does. The ranges of the second byte rule out overlong forms, surrogates and code points
// past U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U;
    };
    const auto continues = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k) {
            if (byte(k) < 0x80 || byte(k) > 0xBF)
                return false;
        }
        return true;
    };
    const unsigned first = byte(i);
    const unsigned second = byte(i + 1);
    if (first < 0x80)
        return 1;
    if (first >= 0xC2 && first <= 0xDF)
        return continues(i + 1, 1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        const bool secondFits = first == 0xE0   ? second >= 0xA0 && second <= 0xBF
                                : first == 0xED ? second >= 0x80 && second <= 0x9F
                                                : second >= 0x80 && second <= 0xBF;
        return secondFits && continues(i + 2, 1) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const bool secondFits = first == 0xF0   ? second >= 0x90 && second <= 0xBF
                                : first == 0xF4 ? second >= 0x80 && second <= 0x8F
                                                : second >= 0x80 && second <= 0xBF;
        return secondFits && continues(i + 2, 2) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string withMalformedBytesVisible(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            visible += escape;
            ++i;
            continue;
        }
        visible.append(text.substr(i, length));
        i += length;
    }
    return visible;
}

std::string folderPathNotUtf8Message(std::string_view path) {
    return "Ploverkit can’t use the folder “" + withMalformedBytesVisible(path) +
           "”: its path isn’t valid UTF-8.";
}

} // namespace ploverkit
