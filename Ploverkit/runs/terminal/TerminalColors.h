#pragma once

#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <array>

namespace ploverkit {

// The terminal's look: its 16-colour palette (ANSI 0 to 7, then their bright forms),
// background, foreground and caret, and how any requested colour becomes RGB.
namespace TerminalColors {

inline constexpr std::array<TerminalRgb, 16> kPalette{{
    {30, 31, 36},
    {255, 95, 87},
    {90, 247, 142},
    {243, 249, 157},
    {87, 199, 255},
    {255, 106, 193},
    {154, 237, 254},
    {241, 241, 240},
    {104, 104, 104},
    {255, 92, 87},
    {91, 255, 143},
    {254, 255, 177},
    {87, 199, 255},
    {255, 110, 199},
    {154, 237, 254},
    {255, 255, 255},
}};

// sRGB (0.031, 0.031, 0.038) and white 0.86, as exact fractions for painting...
inline constexpr double kBackgroundRed = 0.031;
inline constexpr double kBackgroundGreen = 0.031;
inline constexpr double kBackgroundBlue = 0.038;
inline constexpr double kForegroundWhite = 0.86;

// ...and rounded to 8 bits per component.
inline constexpr TerminalRgb kBackground{8, 8, 10};
inline constexpr TerminalRgb kForeground{219, 219, 219};
inline constexpr TerminalRgb kCaret = kForeground;

// A palette entry as a 16-bit component per channel: the 8-bit number times 257.
std::uint16_t component16(std::uint8_t component);

// The RGB of any of the 256 indexed colours: the palette, then the 6×6×6 cube, then the
// 24 greys.
TerminalRgb indexedColor(std::uint8_t index);

// The RGB to paint `color` with; a default colour is the foreground or the background
// depending on where it is used.
TerminalRgb resolve(const TerminalColor& color, bool isForeground);

} // namespace TerminalColors
} // namespace ploverkit
