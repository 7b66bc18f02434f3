#include "Ploverkit/runs/terminal/TerminalColorQueries.h"

#include "Ploverkit/runs/terminal/TerminalColors.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace ploverkit::TerminalColorQueries {

namespace {

constexpr int kForegroundCode = 10;
constexpr int kBackgroundCode = 11;
constexpr int kPaletteCode = 4;
constexpr int kPaletteSize = 256;

// The next field of `text` (up to a ; or the end), taken off its front.
std::string_view takeField(std::string_view& text) {
    const std::size_t separator = text.find(';');
    const std::string_view field = text.substr(0, separator);
    text.remove_prefix(separator == std::string_view::npos ? text.size() : separator + 1);
    return field;
}

std::optional<int> number(std::string_view field) {
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

void appendAnswer(std::string& out, std::string_view prefix, TerminalRgb rgb, bool endedWithBell) {
    char color[32];
    std::snprintf(color, sizeof color, "rgb:%04x/%04x/%04x", TerminalColors::component16(rgb.red),
                  TerminalColors::component16(rgb.green), TerminalColors::component16(rgb.blue));
    out += "\x1b]";
    out += prefix;
    out += color;
    out += endedWithBell ? "\x07" : "\x1b\\";
}

} // namespace

std::string answer(std::string_view text, bool endedWithBell, bool reverseVideo) {
    std::string out;
    const std::optional<int> code = number(takeField(text));
    if (code == kPaletteCode) {
        // Pairs of an index and a colour; a colour to set is not taken, and the first index
        // that isn't one ends the string, as in xterm.
        while (!text.empty()) {
            const std::optional<int> index = number(takeField(text));
            const std::string_view color = takeField(text);
            if (!index || *index < 0 || *index >= kPaletteSize)
                break;
            if (color == "?")
                appendAnswer(out, "4;" + std::to_string(*index) + ";",
                             TerminalColors::indexedColor(static_cast<std::uint8_t>(*index)),
                             endedWithBell);
        }
    } else if (code == kForegroundCode || code == kBackgroundCode) {
        // Each colour after the first stands for the next code: OSC 10;?;? asks for both.
        for (int next = *code; !text.empty() && next <= kBackgroundCode; ++next) {
            if (takeField(text) != "?")
                continue;
            const bool background = (next == kBackgroundCode) != reverseVideo;
            appendAnswer(out, std::to_string(next) + ";",
                         background ? TerminalColors::kBackground : TerminalColors::kForeground,
                         endedWithBell);
        }
    }
    return out;
}

} // namespace ploverkit::TerminalColorQueries
