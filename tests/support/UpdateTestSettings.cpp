// The update settings of the test-only application libraries: the signing key and the
// authority the build made for the tests, in place of the build's own settings.
#include "UpdateTestSettings.h"

#include "Ploverkit/interface/updater/UpdateBuildSettings.h"

namespace ploverkit {

const UpdateBuildSettings& updateBuildSettings() {
    static constexpr UpdateBuildSettings settings{kUpdateTestPublicKey, PLOVERKIT_UPDATE_FEED_URL,
                                                  kUpdateTestAuthority};
    return settings;
}

} // namespace ploverkit
