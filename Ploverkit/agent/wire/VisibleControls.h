#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// What a text is, for the escapes it needs.
enum class VisibleText {
    // Lines of text, such as a script's output: line feeds and tabs stay as they are.
    lines,
    // A name or a one-line message that holds one: its line breaks, tabs, bidirectional
    // controls and zero-width characters show as escapes too, so that it can neither add a
    // line of its own, nor reorder the text around it, nor pass for another name.
    name,
};

// UTF-8 text made safe to print on a terminal: the control characters (C0 but line feed and
// tab, DEL, and C1 written as UTF-8) show as visible escapes, "\x1b" and "\u009b", so that
// a script name or an output line from a cloned project can't set the terminal's title,
// clear the screen or write the clipboard. In a name, line feed and tab show as "\x0a" and
// "\x09", and the characters that show nothing yet change how it reads (bidirectional
// controls, line and paragraph separators, zero-width characters: isInvisibleInName) as
// "\u202e". Everything else stays byte for byte.
std::string withVisibleControls(std::string_view text, VisibleText kind = VisibleText::lines);

} // namespace ploverkit
