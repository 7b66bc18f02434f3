#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ploverkit {

// A colour as the program asked for it: the terminal's default, one of the 256 indexed
// colours, or a true colour. Resolved to RGB only when painted (TerminalColors.h).
struct TerminalColor {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };

    Kind kind = Kind::Default;
    std::uint8_t index = 0; // Indexed only
    std::uint8_t red = 0;   // Rgb only
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr TerminalColor indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
    static constexpr TerminalColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, 0, r, g, b};
    }
    friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

// Character attributes of a cell, as bits of TerminalStyle::attributes.
namespace TerminalAttribute {
inline constexpr std::uint16_t Bold = 1 << 0;
inline constexpr std::uint16_t Italic = 1 << 1;
inline constexpr std::uint16_t UnderlineMask = 3 << 2; // 0 none, then single, double, curly
inline constexpr int UnderlineShift = 2;
inline constexpr std::uint16_t Blink = 1 << 4;
inline constexpr std::uint16_t Inverse = 1 << 5;
inline constexpr std::uint16_t Strike = 1 << 6;
inline constexpr std::uint16_t Protected = 1 << 7; // kept by a selective erase
// Faint, concealed and overlined text (SGR 2, 8 and 53), which libvterm 0.1.4 does not
// read: the screen reads them itself.
inline constexpr std::uint16_t Dim = 1 << 8;
inline constexpr std::uint16_t Conceal = 1 << 9;
inline constexpr std::uint16_t Overline = 1 << 10;
inline constexpr std::uint16_t ReadByScreen = Dim | Conceal | Overline;
} // namespace TerminalAttribute

// How one cell is drawn. Twelve bytes without padding, so styles compare as raw bytes.
struct TerminalStyle {
    TerminalColor foreground;
    TerminalColor background;
    std::uint16_t attributes = 0;

    bool bold() const { return attributes & TerminalAttribute::Bold; }
    bool italic() const { return attributes & TerminalAttribute::Italic; }
    int underline() const {
        return (attributes & TerminalAttribute::UnderlineMask) >> TerminalAttribute::UnderlineShift;
    }
    bool blink() const { return attributes & TerminalAttribute::Blink; }
    bool inverse() const { return attributes & TerminalAttribute::Inverse; }
    bool strike() const { return attributes & TerminalAttribute::Strike; }
    bool dim() const { return attributes & TerminalAttribute::Dim; }
    bool concealed() const { return attributes & TerminalAttribute::Conceal; }
    bool overline() const { return attributes & TerminalAttribute::Overline; }

    friend bool operator==(const TerminalStyle& a, const TerminalStyle& b) {
        return std::memcmp(&a, &b, sizeof(TerminalStyle)) == 0;
    }
};
static_assert(sizeof(TerminalStyle) == 12, "styles are compared and stored as raw bytes");

// One cell of a line as the painter reads it. A wide character covers two cells: the
// first has width 2, the second width 0 and no characters.
struct TerminalCell {
    std::uint32_t charStart = 0; // into TerminalLine::chars
    std::uint8_t charCount = 0;  // 0: a blank cell or the right half of a wide character
    std::uint8_t width = 1;
    TerminalStyle style;
};

// One line of the screen or of the scroll-back, decoded for painting. A scroll-back line
// holds its cells up to the last one that shows anything; the rest are default blanks.
struct TerminalLine {
    std::u32string chars; // base characters and their combining marks, cell by cell
    std::vector<TerminalCell> cells;
    bool wrapped = false; // the program's line goes on in the next line

    std::u32string_view cellText(const TerminalCell& cell) const {
        return std::u32string_view(chars).substr(cell.charStart, cell.charCount);
    }
};

struct TerminalRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const TerminalRgb&, const TerminalRgb&) = default;
};

struct TerminalCursor {
    enum class Shape : std::uint8_t { Block, Underline, Bar };

    int row = 0;
    int column = 0;
    bool visible = true;
    bool blinking = true;
    Shape shape = Shape::Block;
};

} // namespace ploverkit
