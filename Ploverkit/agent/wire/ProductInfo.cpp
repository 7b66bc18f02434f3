#include "Ploverkit/agent/wire/ProductInfo.h"

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

std::string appVersionString() {
    const std::string version = productVersion();
    return version.empty() ? "unknown" : version;
}

std::string installedExecutablePath() {
    return std::string(PLOVERKIT_INSTALL_BINDIR) + "/ploverkit";
}

// After an update has replaced the file, the kernel reports the old one as "(deleted)"; the
// new file at the same path is the one to start.
std::string runningExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return installedExecutablePath();
    path.resize(static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return installedExecutablePath();
    }
    return path;
}

} // namespace ploverkit
