#pragma once

#include <optional>
#include <string>

namespace ploverkit {

// Why the window cannot be shown in this process's environment: no X display and no
// Wayland display is named (and Qt is not told to use a platform that needs neither). The
// sentence is the one the application and the command line print; none when a display is
// named.
std::optional<std::string> missingDisplayMessage();

} // namespace ploverkit
