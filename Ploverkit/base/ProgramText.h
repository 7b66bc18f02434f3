#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

namespace ploverkit {

// Whether `text` reaches a program whole as one of its arguments, or reaches the system whole
// as a path: both end at their first NUL byte, so text that holds one would arrive cut short
// and name something else.
inline bool passesToProgramsWhole(std::string_view text) {
    return text.find('\0') == std::string_view::npos;
}

// `text` without the `blanks` at either end.
inline std::string_view trimmedBlanks(std::string_view text, std::string_view blanks = " \t\r\n") {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The longest path the system takes, in bytes, its closing NUL not counted.
inline constexpr std::size_t kLongestPath = PATH_MAX - 1;

} // namespace ploverkit
