/*
 * Reads one common SGR sequence into a pen, and writes a pen back out as SGR sequences. read scans
 * ESC [ digits ; ... m into a fixed argument array, marking an empty parameter as kMissing, then
 * hands the array to apply. apply works on a copy, so a rejected sequence leaves the caller's pen
 * as it was. readExtendedColor consumes the extra parameters of 38 and 48. sequencesFor goes the
 * other way: a reset and the attributes in one sequence, then the colours, built by appendColor,
 * in a second.
 */
#include "Ploverkit/runs/terminal/TerminalSgr.h"

#include <array>

namespace ploverkit::TerminalSgr {

namespace {

// Marks an empty parameter, as in "\x1b[;1m"; apply reads it like 0, a full reset.
constexpr int kMissing = -1;
constexpr int kMaxArguments = 16; // libvterm's parser keeps 16
// Up to 4 digits keeps a value at or below 9999, so it cannot overflow; a fifth digit makes the
// sequence Other.
constexpr int kMaxDigits = 4;

void setFlag(std::uint16_t& bits, std::uint16_t flag, bool on) {
    // The casts keep the result uint16_t, since | and ~ promote to int.
    bits = on ? static_cast<std::uint16_t>(bits | flag) : static_cast<std::uint16_t>(bits & ~flag);
}

void setUnderline(std::uint16_t& bits, int kind) {
    // Replaces the whole underline field: 0 none (24), 1 single (4), 2 double (21).
    bits = static_cast<std::uint16_t>((bits & ~TerminalAttribute::UnderlineMask) |
                                      (kind << TerminalAttribute::UnderlineShift));
}

// A missing parameter (-1) fails too, so "38;5;m" is left to libvterm.
bool isComponent(int value) {
    return value >= 0 && value <= 255;
}

// A colour given as 38 or 48 and what follows it at args[i]; false when libvterm would read
// it differently from what it says (a parameter missing or out of range) or at all.
bool readExtendedColor(const int* args, int count, int& i, TerminalColor& color) {
    // Example: args {38, 5, 196} with i = 0 gives indexed 196 and leaves i at 2, so the loop's ++i
    // moves past the colour; the 2 form advances i by 4.
    if (i + 1 >= count)
        return false;
    if (args[i + 1] == 5) {
        if (i + 2 >= count || !isComponent(args[i + 2]))
            return false;
        color = TerminalColor::indexed(static_cast<std::uint8_t>(args[i + 2]));
        i += 2;
        return true;
    }
    if (args[i + 1] == 2) {
        if (i + 4 >= count || !isComponent(args[i + 2]) || !isComponent(args[i + 3]) ||
            !isComponent(args[i + 4]))
            return false;
        color = TerminalColor::rgb(static_cast<std::uint8_t>(args[i + 2]),
                                   static_cast<std::uint8_t>(args[i + 3]),
                                   static_cast<std::uint8_t>(args[i + 4]));
        i += 4;
        return true;
    }
    // Any other selector after 38 or 48 is not read here.
    return false;
}

// Applies the arguments in order, as libvterm's SGR handling does (and faint, conceal and
// overline, which the screen reads itself, as TerminalScreen::applyScreenSgr does); false for any
// it does not read the plain way.
bool apply(const int* args, int count, TerminalPen& pen) {
    namespace A = TerminalAttribute;
    TerminalStyle& style = pen.style;
    for (int i = 0; i < count; ++i) {
        const int code = args[i];
        switch (code) {
        case kMissing:
        case 0:
            // Resets the font as well as the style.
            pen = {};
            break;
        case 1:
            setFlag(style.attributes, A::Bold, true);
            break;
        case 22: // normal intensity: neither bold nor faint
            // A single code clears both bits.
            setFlag(style.attributes, A::Bold | A::Dim, false);
            break;
        case 2:
            setFlag(style.attributes, A::Dim, true);
            break;
        case 8:
        case 28:
            setFlag(style.attributes, A::Conceal, code == 8);
            break;
        case 53:
        case 55:
            setFlag(style.attributes, A::Overline, code == 53);
            break;
        case 3:
        case 23:
            setFlag(style.attributes, A::Italic, code == 3);
            break;
        case 4:
            setUnderline(style.attributes, 1);
            break;
        case 21:
            setUnderline(style.attributes, 2);
            break;
        case 24:
            setUnderline(style.attributes, 0);
            break;
        case 5:
        case 25:
            setFlag(style.attributes, A::Blink, code == 5);
            break;
        case 7:
        case 27:
            setFlag(style.attributes, A::Inverse, code == 7);
            break;
        case 9:
        case 29:
            setFlag(style.attributes, A::Strike, code == 9);
            break;
        case 38:
            if (!readExtendedColor(args, count, i, style.foreground))
                return false;
            break;
        case 39:
            style.foreground = {};
            break;
        case 48:
            if (!readExtendedColor(args, count, i, style.background))
                return false;
            break;
        case 49:
            style.background = {};
            break;
        default:
            // 30-37 and 40-47 give indexes 0-7; 90-97 and 100-107 give 8-15, e.g. 91 - 82 = 9 and
            // 101 - 92 = 9.
            if (code >= 30 && code <= 37)
                style.foreground = TerminalColor::indexed(static_cast<std::uint8_t>(code - 30));
            else if (code >= 40 && code <= 47)
                style.background = TerminalColor::indexed(static_cast<std::uint8_t>(code - 40));
            else if (code >= 90 && code <= 97)
                style.foreground = TerminalColor::indexed(static_cast<std::uint8_t>(code - 82));
            else if (code >= 100 && code <= 107)
                style.background = TerminalColor::indexed(static_cast<std::uint8_t>(code - 92));
            else
                return false;
        }
    }
    return true;
}

void appendColor(std::string& out, const TerminalColor& color, int base) {
    switch (color.kind) {
    // A default colour writes nothing; the reset before it already gives the default.
    case TerminalColor::Kind::Default:
        return;
    case TerminalColor::Kind::Indexed:
        out += ';';
        // Reverses apply's mapping: with base 30, index 9 gives 30 + 60 + 1 = 91 and index 196
        // gives "38;5;196". Each piece starts with ';'.
        if (color.index < 8)
            out += std::to_string(base + color.index);
        else if (color.index < 16)
            out += std::to_string(base + 60 + color.index - 8);
        else
            out += std::to_string(base + 8) + ";5;" + std::to_string(color.index);
        return;
    case TerminalColor::Kind::Rgb:
        out += ';' + std::to_string(base + 8) + ";2;" + std::to_string(color.red) + ';' +
               std::to_string(color.green) + ';' + std::to_string(color.blue);
        return;
    }
}

} // namespace

Reading read(const char* at, const char* end, TerminalPen& pen, std::size_t& length) {
    // at points at ESC. When the bytes end right after it, Incomplete lets the caller wait for
    // more.
    const char* p = at + 1;
    if (p == end)
        return Reading::Incomplete;
    if (*p++ != '[')
        return Reading::Other;
    std::array<int, kMaxArguments> args; // NOLINT: filled up to count
    int count = 0;
    int value = kMissing;
    int digits = 0;
    for (;; ++p) {
        if (p == end)
            return Reading::Incomplete;
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > kMaxDigits)
                return Reading::Other;
            value = (value == kMissing ? 0 : value * 10) + (c - '0');
            continue;
        }
        if (c != ';' && c != 'm')
            return Reading::Other;
        // Checked before the store, so a seventeenth parameter makes the sequence Other instead of
        // writing past args.
        if (count == kMaxArguments)
            return Reading::Other;
        args[static_cast<std::size_t>(count++)] = value;
        value = kMissing;
        digits = 0;
        if (c == 'm')
            break;
    }
    // Applying to a copy keeps `pen` unchanged when apply rejects a later code after changing
    // earlier ones.
    TerminalPen applied = pen;
    if (!apply(args.data(), count, applied))
        return Reading::Other;
    pen = applied;
    // Counts from ESC through the final 'm': for "\x1b[1m", p is at offset 3, so length is 4.
    length = static_cast<std::size_t>(p + 1 - at);
    return Reading::Applied;
}

std::string sequencesFor(const TerminalPen& pen) {
    const TerminalStyle& style = pen.style;
    // Attributes first, after a reset; the colours in a sequence of their own, so that
    // neither holds more parameters than libvterm keeps.
    std::string out = "\x1b[0";
    if (style.bold())
        out += ";1";
    if (style.italic())
        out += ";3";
    // Indexed by style.underline(), which must be 0 to 3.
    static constexpr const char* kUnderlines[] = {"", ";4", ";21", ";4:3"};
    out += kUnderlines[style.underline()];
    if (style.blink())
        out += ";5";
    if (style.inverse())
        out += ";7";
    if (style.strike())
        out += ";9";
    // Font n is written as SGR 10 + n.
    if (pen.font != 0)
        out += ';' + std::to_string(10 + pen.font);
    out += 'm';
    std::string colors;
    appendColor(colors, style.foreground, 30);
    appendColor(colors, style.background, 40);
    // substr(1) drops the first piece's ';': foreground index 1 and background rgb(1,2,3) give
    // ";31;48;2;1;2;3", written as "\x1b[31;48;2;1;2;3m".
    if (!colors.empty())
        out += "\x1b[" + colors.substr(1) + 'm';
    return out;
}

} // namespace ploverkit::TerminalSgr
