#include "Ploverkit/agent/wire/VisibleControls.h"

#include <cstdio>
#include <utility>

namespace ploverkit {

namespace {

// The code point of a bidirectional control or line separator that starts at `text[i]`,
// written in UTF-8, and its length; 0 when none starts there.
std::pair<unsigned, std::size_t> directionControlAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U;
    };
    if (byte(i) == 0xD8 && byte(i + 1) == 0x9C)
        return {0x061C, 2}; // ARABIC LETTER MARK
    if (byte(i) != 0xE2)
        return {0, 0};
    const unsigned second = byte(i + 1);
    const unsigned third = byte(i + 2);
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE)))
        return {0x2000 + (third - 0x80), 3}; // LRM, RLM, LS, PS, LRE…RLO
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
        return {0x2040 + (third - 0x80), 3}; // LRI, RLI, FSI, PDI
    return {0, 0};
}

} // namespace

std::string withVisibleControls(std::string_view text, VisibleText kind) {
    const bool name = kind == VisibleText::name;
    std::string visible;
    visible.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && (name || (byte != '\n' && byte != '\t'))) || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            visible += escape;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            visible += escape;
            ++i;
        } else if (const auto [control, length] =
                       name ? directionControlAt(text, i) : std::pair<unsigned, std::size_t>{};
                   length) {
            std::snprintf(escape, sizeof escape, "\\u%04x", control);
            visible += escape;
            i += length - 1;
        } else {
            visible += static_cast<char>(byte);
        }
    }
    return visible;
}

} // namespace ploverkit
