#include "Ploverkit/agent/cli/VisibleControls.h"

#include <cstdio>

namespace ploverkit {

std::string withVisibleControls(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            visible += escape;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            visible += escape;
            // Skips the second byte, which is already escaped.
            ++i;
        } else {
            visible += static_cast<char>(byte);
        }
    }
    return visible;
}

} // namespace ploverkit
