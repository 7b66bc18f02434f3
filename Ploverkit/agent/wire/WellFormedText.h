#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, surrogates or code points past U+10FFFF. Requests travel as JSON, which holds only
// such text; any other byte would arrive replaced by U+FFFD and name something else.
bool isWellFormedUtf8(std::string_view text);

// `text` with every byte that is not part of well-formed UTF-8 written as an escape such as
// "\xe9", so that a message can show where it is.
std::string withMalformedBytesVisible(std::string_view text);

// The sentence for a folder whose path isn't UTF-8: sent, it would name another folder, and
// the application would find the project above that one. The command line and the MCP
// server both refuse such a path before sending anything.
std::string folderPathNotUtf8Message(std::string_view path);

} // namespace ploverkit
