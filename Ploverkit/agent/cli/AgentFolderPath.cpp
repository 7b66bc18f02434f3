// Folders named on the command line or by an MCP client, made absolute and tidy.
#include "Ploverkit/agent/cli/AgentCommandLine.h"
#include "Ploverkit/base/HomeFolder.h"

#include <vector>

namespace ploverkit::AgentCommandLine {

namespace {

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
