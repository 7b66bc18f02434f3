/*
 * This file checks and displays UTF-8 through validUtf8PrefixLength. Text is well formed when its
 * whole length is a valid prefix. The escaping loop copies each valid run, writes the first byte
 * after it as an escape, and starts again one byte later.
 */
#include "Ploverkit/agent/wire/WellFormedText.h"

#include "Ploverkit/base/Utf8Sequence.h"

#include <cstdio>

namespace ploverkit {

bool isWellFormedUtf8(std::string_view text) {
    return validUtf8PrefixLength(text) == text.size();
}

std::string withMalformedBytesVisible(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    char escape[8];
    while (!text.empty()) {
        const std::size_t valid = validUtf8PrefixLength(text);
        visible.append(text.substr(0, valid));
        text.remove_prefix(valid);
        if (text.empty())
            break;
        // For example, "caf\xe9x" becomes "caf", then "\xe9" written as four visible characters,
        // then "x".
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text.front()));
        visible += escape;
        text.remove_prefix(1);
    }
    return visible;
}

std::string folderPathNotUtf8Message(std::string_view path) {
    return "Ploverkit can’t use the folder “" + withMalformedBytesVisible(path) +
           "”: its path isn’t valid UTF-8.";
}

} // namespace ploverkit
