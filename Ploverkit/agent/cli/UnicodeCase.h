#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// UTF-8 text with every letter in lower case by Unicode's simple case mapping, so that a key
// name typed as "ÄB" is reported back as "äb". Bytes that are not valid UTF-8 stay as they are.
std::string lowercased(std::string_view text);

} // namespace ploverkit
