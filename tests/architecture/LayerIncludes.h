#pragma once

#include "LayerTable.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// One `#include` line the layer rules apply to: a project header ("...") or a Qt header
// (<Q...>). Other libraries' headers are left to the links of each target.
struct SourceInclude {
    int line = 0;
    std::string header;
    bool quoted = false;
};

std::vector<SourceInclude> layeredIncludes(std::string_view sourceText);

// The Qt module ("Core", "Widgets") that holds a header such as "QString", or none when no
// module does.
using QtModuleLookup = std::function<std::optional<std::string>(std::string_view header)>;

// Every include of the file at `path` (relative to the repository) that its layer may not
// make, one line each: "path:line: includes X of layer L, which layer M may not include".
// A project header is named from the repository ("Ploverkit/model/AppModel.h"); any other
// quoted name is taken from the including file's own folder, as the compiler looks there
// first.
std::vector<std::string> layerViolations(const LayerTable& table, std::string_view path,
                                         std::string_view sourceText,
                                         const QtModuleLookup& qtModuleOf);

} // namespace ploverkit
