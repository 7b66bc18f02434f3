/*
 * Turns indexed and default colours into 8-bit RGB, and widens 8-bit components to 16 bits.
 */
#include "Ploverkit/runs/terminal/TerminalColors.h"

namespace ploverkit::TerminalColors {

std::uint16_t component16(std::uint8_t component) {
    // Times 257 repeats the byte in both halves: 0xAB becomes 0xABAB, 255 becomes 65535.
    return static_cast<std::uint16_t>(component * 257);
}

TerminalRgb indexedColor(std::uint8_t index) {
    if (index < 16)
        return kPalette[index];
    if (index < 232) {
        static constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
        const int cube = index - 16;
        // Example: index 196 gives cube 180, so levels 5, 0, 0, that is red 255, green 0, blue 0.
        return {levels[cube / 36], levels[(cube / 6) % 6], levels[cube % 6]};
    }
    // Index 232 gives 8, index 255 gives 238.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

TerminalRgb resolve(const TerminalColor& color, bool isForeground) {
    switch (color.kind) {
    case TerminalColor::Kind::Indexed:
        return indexedColor(color.index);
    case TerminalColor::Kind::Rgb:
        return {color.red, color.green, color.blue};
    case TerminalColor::Kind::Default:
        break;
    }
    return isForeground ? kForeground : kBackground;
}

} // namespace ploverkit::TerminalColors
