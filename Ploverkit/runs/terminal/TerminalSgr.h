#pragma once

#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <cstddef>
#include <string>

namespace ploverkit {

// The pen as libvterm 0.1.4's state layer keeps it: the style cells are written with, and
// the alternative font, which cells do not show but which a saved cursor and a status
// request carry.
struct TerminalPen {
    TerminalStyle style;
    int font = 0;
};

// The common forms of SGR (CSI ... m: attributes on and off, the 8 and 16 colours, the 256
// colours and true colour, the default colours, a reset), read exactly as libvterm 0.1.4
// reads them, so that the screen can keep its own pen for ordinary coloured output while
// libvterm's pen waits. Faint, conceal and overline (2, 8, 53 and their ends 22, 28, 55),
// which libvterm 0.1.4 ignores, are read here too, the same way the screen reads them from
// sequences that go to libvterm. Anything less common (colon forms, fonts, other codes libvterm
// ignores, colour parameters missing or out of range) is left to libvterm.
namespace TerminalSgr {

// Applied: `pen` now holds the sequence's effect and `length` is the whole sequence's, ESC
// to the final m. Other: not a sequence read here (`pen` is as it was). Incomplete: the
// bytes end inside what may be one.
enum class Reading : std::uint8_t { Applied, Other, Incomplete };

// Reads the sequence at [at, end), which starts with ESC.
Reading read(const char* at, const char* end, TerminalPen& pen, std::size_t& length);

// SGR sequences that give libvterm's pen exactly `pen`, whatever it held before.
std::string sequencesFor(const TerminalPen& pen);

} // namespace TerminalSgr
} // namespace ploverkit
