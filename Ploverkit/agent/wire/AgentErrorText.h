#pragma once

#include <string>
#include <string_view>

namespace ploverkit {

// The sentence for a key name that typed input cannot press, naming the keys it can. The
// command line checks keys before sending, the controller when a request arrives; both
// say the same.
std::string unknownKeyMessage(std::string_view keyName);

} // namespace ploverkit
