// Alone in its file, so that a test-only program can be linked with a version of its own in
// place of this one (an update's newer copy) without the rest being compiled again.
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "PloverkitVersion.h"

namespace ploverkit {

std::string productVersion() {
    return PLOVERKIT_VERSION;
}

} // namespace ploverkit
