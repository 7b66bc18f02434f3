#pragma once

#include <string_view>

namespace ploverkit {

// Drops spaces, tabs and the other Unicode space separators from both ends of UTF-8 text;
// line ends stay.
std::string_view trimBlanks(std::string_view text);

// Drops white space and line ends (Unicode's, not only ASCII's) from both ends of UTF-8
// text.
std::string_view trimWhitespaceAndLineEnds(std::string_view text);

} // namespace ploverkit
