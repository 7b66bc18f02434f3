/*
 * Home folders come from HOME when it is set and not empty, else from the password database
 * through getpwuid_r or getpwnam_r. expandTilde uses them to replace a leading "~" or "~name", and
 * leaves the path unchanged when no home folder is found.
 */
#include "Ploverkit/base/HomeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ploverkit {

namespace {

// The password database through its re-entrant calls; `user` null means this user.
std::string homeFolderInDatabase(const char* user) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion, hence the 16384-byte start.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int failed =
            user ? ::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                 : ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles; once it reaches 1 MiB the
        // lookup gives up and reports no home folder.
        if (failed == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (failed || !found || !found->pw_dir)
            return {};
        return found->pw_dir;
    }
}

} // namespace

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return homeFolderFrom(home ? home : "");
}

std::string homeFolderFrom(const std::string& homeVariable) {
    if (!homeVariable.empty())
        return homeVariable;
    return homeFolderInDatabase(nullptr);
}

std::string homeFolderOfUser(const std::string& user) {
    return homeFolderInDatabase(user.c_str());
}

std::string expandTilde(const std::string& path) {
    return path.starts_with('~') ? expandTilde(path, homeFolder()) : path;
}

std::string expandTilde(const std::string& path, const std::string& ownHome) {
    if (!path.starts_with('~'))
        return path;
    const std::size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4 and the name is the 3 bytes "bob"; for "~/x" the name is
    // empty and `ownHome` is used.
    const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    const std::string home = user.empty() ? ownHome : homeFolderOfUser(user);
    if (home.empty())
        return path;
    if (slash == std::string::npos)
        return home;
    // "/" + "/rest" would double the slash.
    return (home.ends_with('/') ? home.substr(0, home.size() - 1) : home) + path.substr(slash);
}

} // namespace ploverkit
