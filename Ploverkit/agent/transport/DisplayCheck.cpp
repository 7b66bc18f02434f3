/*
 * Decides from environment variables alone whether a window could appear. An empty variable counts
 * as unset, and a Qt platform other than xcb or wayland needs no display.
 */
#include "Ploverkit/agent/transport/DisplayCheck.h"

#include <cstdlib>
#include <string_view>

namespace ploverkit {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::optional<std::string> missingDisplayMessage() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    // Platforms such as offscreen or vnc show nothing on a display.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
        const std::string_view name(platform);
        // Prefix matching means names such as "wayland-egl" or "xcb:…" still count as needing a
        // display.
        if (!name.starts_with("xcb") && !name.starts_with("wayland"))
            return std::nullopt;
    }
    return "Ploverkit couldn’t start: there’s no display for its window (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set).";
}

} // namespace ploverkit
