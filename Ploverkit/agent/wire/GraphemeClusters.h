#pragma once

#include <cstddef>
#include <string_view>

namespace ploverkit {

// The number of characters in UTF-8 text as a reader sees them: extended grapheme clusters,
// so that a letter with a combining accent or an emoji sequence counts once. Without Qt, for
// the command line.
std::size_t graphemeClusterCount(std::string_view text);

} // namespace ploverkit
