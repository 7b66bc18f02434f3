#include "Ploverkit/agent/wire/VisibleControls.h"

#include "Ploverkit/base/InvisibleCharacters.h"
#include "Ploverkit/base/Utf8Sequence.h"

#include <cstdio>
#include <utility>

namespace ploverkit {

namespace {

// What an ill-formed byte counts as: no control, and no ASCII beside a joiner.
constexpr char32_t kIllFormedByte = 0xFFFD;

// The character whose UTF-8 starts at `text[i]`, and its length in bytes; a byte that starts
// no well-formed character stands alone.
std::pair<char32_t, std::size_t> characterAt(std::string_view text, std::size_t i) {
    const Utf8Sequence sequence = measureUtf8Sequence(text, i);
    if (sequence.kind != Utf8Sequence::Kind::complete)
        return {kIllFormedByte, 1};
    return {sequence.character, sequence.length};
}

} // namespace

std::string withVisibleControls(std::string_view text, VisibleText kind) {
    const bool name = kind == VisibleText::name;
    std::string visible;
    visible.reserve(text.size());
    char escape[8];
    char32_t before = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [character, length] = characterAt(text, i);
        if ((character < 0x20 && (name || (character != '\n' && character != '\t'))) ||
            character == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(character));
            visible += escape;
        } else if (character >= 0x80 && character <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
            visible += escape;
        } else if (name &&
                   isInvisibleInName(character, before,
                                     i + length < text.size() ? characterAt(text, i + length).first
                                                              : 0)) {
            visible += nameEscape(character);
        } else {
            visible.append(text.substr(i, length));
        }
        before = character;
        i += length;
    }
    return visible;
}

} // namespace ploverkit
