/*
 * Path text is cleaned by string work alone in standardizedPath and the folder helpers built on
 * it, while currentFolder, fileIdentity and resolvedPath ask the system. isSameFolder chains these
 * from cheapest to costliest: a text comparison of the absolute paths, then realpath, then the
 * device and inode from stat.
 */
#include "Ploverkit/base/FolderIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ploverkit {

namespace {

// With a null buffer realpath allocates its result with malloc, so the unique_ptr hands it to
// free; none when the path or a link in it cannot be resolved.
std::optional<std::string> resolvedPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string standardizedPath(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // Using <= lets the component after the final slash be read too: for "a/b" the pass with start
    // 2 finds no slash and takes "b". An empty path gives one empty component and ends as ".".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            // A ".." never cancels another "..": relative "a/../../b" keeps one and gives "../b",
            // while absolute "/../b" drops it and gives "/b".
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
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i)
            result += '/';
        result += components[i];
    }
    return result.empty() ? "." : result;
}

Expected<std::string, std::string> currentFolder() {
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder || folder.get()[0] != '/') {
        // A folder outside this process's root comes back as a relative text.
        const int error = folder ? ENOENT : errno;
        char buffer[256];
        // The GNU strerror_r returns the text, which may or may not be in `buffer`.
        const char* reason = strerror_r(error, buffer, sizeof buffer);
        return unexpected(std::string("Ploverkit couldn’t read the current folder: ") + reason);
    }
    return std::string(folder.get());
}

std::string folderName(std::string_view folder) {
    const std::string path = standardizedPath(folder);
    if (path == "/")
        return path;
    const std::size_t slash = path.rfind('/');
    // "/a/b/" standardizes to "/a/b" and names "b"; a relative name without slashes, "." included,
    // comes back whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absolutePath(std::string_view path, const std::string& baseFolder) {
    if (path.starts_with('/'))
        return standardizedPath(path);
    // The joining slash may double one that ends baseFolder; standardizing removes it.
    return standardizedPath(baseFolder + "/" + std::string(path));
}

std::string absolutePath(std::string_view path) {
    if (path.starts_with('/'))
        return standardizedPath(path);
    const auto folder = currentFolder();
    return folder ? absolutePath(path, *folder) : standardizedPath(path);
}

std::optional<std::string> parentFolder(std::string_view folder) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos || folder == "/")
        return std::nullopt;
    return slash == 0 ? std::string("/") : std::string(folder.substr(0, slash));
}

std::string containingFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

bool isSameFolder(const std::string& a, const std::string& b) {
    const std::string first = absolutePath(a);
    const std::string second = absolutePath(b);
    if (first == second)
        return true;
    const auto firstResolved = resolvedPath(first);
    // If realpath fails for either path, the two compare unequal here, even when both fail.
    if (firstResolved && firstResolved == resolvedPath(second))
        return true;
    const auto firstIdentity = fileIdentity(first);
    const auto secondIdentity = fileIdentity(second);
    return firstIdentity && secondIdentity && *firstIdentity == *secondIdentity;
}

} // namespace ploverkit
