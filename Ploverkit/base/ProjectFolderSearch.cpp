#include "Ploverkit/base/ProjectFolderSearch.h"

#include "Ploverkit/base/HomeFolder.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ploverkit {

namespace {

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::string> resolvedPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// The same folder by path, by path with links resolved, or by file identity.
bool isSameFolder(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    const auto resolvedA = resolvedPath(a);
    if (resolvedA && resolvedA == resolvedPath(b))
        return true;
    struct stat statusA {};
    struct stat statusB {};
    if (::stat(a.c_str(), &statusA) != 0 || ::stat(b.c_str(), &statusB) != 0)
        return false;
    return statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::optional<std::string> findProjectFolder(const std::string& absolutePath) {
    std::string folder = withoutTrailingSlashes(absolutePath.empty() ? "/" : absolutePath);
    if (struct stat status{}; ::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        folder = parentOf(folder);
    const std::string home = withoutTrailingSlashes(homeFolder());

    for (;;) {
        if (exists(folder == "/" ? "/package.json" : folder + "/package.json"))
            return folder;
        if (folder == "/" || (!home.empty() && isSameFolder(folder, home)))
            return std::nullopt;
        const std::string parent = parentOf(folder);
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
}

} // namespace ploverkit
