#pragma once

#include <optional>
#include <string_view>

namespace ploverkit {

// The whole of `text` read as a floating-point number in decimal or hexadecimal notation with
// an optional sign, in the C locale whatever the process's locale is, so "1.5" always reads.
// None when `text` is empty, starts with white space or has anything after the number.
// Infinite and NaN values read; callers that take only finite ones refuse them.
std::optional<double> numberInCLocale(std::string_view text);

} // namespace ploverkit
