// The version of the newer release an update test installs: the executable and the
// application library built again with only this differing.
#include "Ploverkit/agent/wire/ProductInfo.h"

namespace ploverkit {

std::string productVersion() {
    return PLOVERKIT_NEXT_VERSION;
}

} // namespace ploverkit
