#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// UTF-8 text made safe to print on a terminal: the control characters (C0 but line feed and
// tab, DEL, and C1 written as UTF-8) show as visible escapes, "\x1b" and "\u009b", so that
// a script name or an output line from a cloned project can't set the terminal's title,
// clear the screen or write the clipboard. Everything else stays byte for byte.
std::string withVisibleControls(std::string_view text);

} // namespace ploverkit
