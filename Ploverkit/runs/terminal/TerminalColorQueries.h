#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// Answers a program's questions about the terminal's colours (OSC 10 and 11 for the text
// and background colours, OSC 4 for entries of the 256-colour palette) with the colours the
// view paints, in xterm's form: each colour asked for ("?") is answered with its own OSC
// string, `rgb:rrrr/gggg/bbbb` with four hex digits per component, ended the way the
// question was ended. Programs such as vim and many command-line tools read the background
// this way to choose colours that can be read on it.
namespace TerminalColorQueries {

// The answers to the OSC string `text` (without ESC ] and its end), which ended with BEL
// when `endedWithBell`, else with ESC \. Empty when it asks for no colour this terminal
// has. Under reverse video (DECSCNM) the text and background colours are swapped, as the
// view paints them.
std::string answer(std::string_view text, bool endedWithBell, bool reverseVideo);

} // namespace TerminalColorQueries
} // namespace ploverkit
