#include "Ploverkit/base/ProjectFolderSearch.h"

#include "Ploverkit/base/FolderIdentity.h"
#include "Ploverkit/base/HomeFolder.h"

#include <sys/stat.h>

namespace ploverkit {

namespace {

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::string projectSearchStart(const std::string& path, const std::string& home) {
    const std::string folder = absolutePath(expandTilde(path, home));
    if (struct stat status{}; ::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        return parentFolder(folder).value_or(folder);
    return folder;
}

std::optional<std::string> findProjectFolder(const std::string& path, const std::string& home) {
    std::string folder = projectSearchStart(path, home);
    const std::optional<std::string> stop =
        home.empty() ? std::nullopt : std::optional(absolutePath(home));
    for (;;) {
        if (exists(folder == "/" ? "/package.json" : folder + "/package.json"))
            return folder;
        if (folder == "/" || (stop && isSameFolder(folder, *stop)))
            return std::nullopt;
        const auto parent = parentFolder(folder);
        if (!parent)
            return std::nullopt;
        folder = *parent;
    }
}

std::optional<std::string> findProjectFolder(const std::string& path) {
    return findProjectFolder(path, homeFolder());
}

} // namespace ploverkit
