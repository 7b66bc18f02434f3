#include "Ploverkit/agent/wire/ProductInfo.h"

#include "PloverkitVersion.h"

namespace ploverkit {

std::string productVersion() {
    return PLOVERKIT_VERSION;
}

std::string installedExecutablePath() {
    return std::string(PLOVERKIT_INSTALL_BINDIR) + "/ploverkit";
}

} // namespace ploverkit
