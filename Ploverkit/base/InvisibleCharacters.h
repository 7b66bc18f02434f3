#pragma once

#include <string>

namespace ploverkit {

// Characters that show nothing themselves yet change how a name reads: the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) reorder the text around
// them, so that "rlo\u202egnp.exe" reads as "rloexe.png"; the line and paragraph separators
// (U+2028, U+2029) break its line; the zero-width characters (U+200B, U+2060, U+FEFF) make
// names that look alike differ. The zero-width non-joiner and joiner (U+200C, U+200D) shape
// emoji and the letters of many scripts, so they count only where they join nothing: beside
// an ASCII character or at an end of the text. `before` and `after` are the characters
// around it, 0 at an end. The command line and the window show these as escapes.
bool isInvisibleInName(char32_t character, char32_t before, char32_t after);

// The escape that shows `character` in a name: "\u202e".
std::string nameEscape(char32_t character);

} // namespace ploverkit
