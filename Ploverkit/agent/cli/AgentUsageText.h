#pragma once

#include <string_view>

namespace ploverkit {

// What `help` prints, without the final line break.
std::string_view agentUsageText();

} // namespace ploverkit
