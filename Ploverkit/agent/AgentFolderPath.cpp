// Folders named on the command line or by an MCP client, made absolute and tidy.
#include "Ploverkit/agent/AgentCommandLine.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ploverkit::AgentCommandLine {

namespace {

// The password database through its re-entrant calls: the MCP server resolves folders on
// several threads at once.
std::string homeFolderInDatabase(const char* user) {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    const int failed = user
                           ? ::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                           : ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (failed || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return homeFolderInDatabase(nullptr);
}

// "~" and "~/rest" mean this user's home folder, "~name" and "~name/rest" that user's; an
// unknown name leaves the path as it is.
std::string expandTilde(const std::string& path) {
    if (!path.starts_with('~'))
        return path;
    const std::size_t slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    const std::string home = user.empty() ? homeFolder() : homeFolderInDatabase(user.c_str());
    if (home.empty())
        return path;
    return home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

// Drops ".", empty components and each ".." with the component before it; ".." at the
// root stays at the root.
std::string standardize(const std::string& path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty() && components.back() != "..")
                components.pop_back();
            else if (!absolute)
                components.push_back(component);
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i)
        result += (i ? "/" : "") + components[i];
    return result.empty() ? "." : result;
}

} // namespace

std::string resolveFolderPath(const std::string& path, const std::string& baseFolder) {
    std::string expanded = expandTilde(path);
    if (!expanded.starts_with('/'))
        expanded = baseFolder + "/" + expanded;
    return standardize(expanded);
}

} // namespace ploverkit::AgentCommandLine
