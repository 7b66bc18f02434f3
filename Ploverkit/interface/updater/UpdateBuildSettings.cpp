/*
 * Returns the build's update settings, fixed at compile time from two macros, with no extra
 * authorities.
 */
#include "Ploverkit/interface/updater/UpdateBuildSettings.h"

namespace ploverkit {

const UpdateBuildSettings& updateBuildSettings() {
    static constexpr UpdateBuildSettings settings{PLOVERKIT_UPDATE_PUBLIC_KEY,
                                                  PLOVERKIT_UPDATE_FEED_URL, ""};
    return settings;
}

} // namespace ploverkit
