#pragma once

#include "Ploverkit/base/Expected.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ploverkit {

// One row of the code map's layer table: the folders a layer is made of, the other layers
// its files may include and the Qt modules they may use (by module name: "Core", "Widgets").
struct Layer {
    std::string name;
    std::vector<std::string> folders;
    std::set<std::string> mayInclude;
    std::set<std::string> qtModules;
};

struct LayerTable {
    std::vector<Layer> layers;

    // The layer that holds `path` (relative to the repository, such as
    // "Ploverkit/runs/session/MainQueue.h"): the one whose folder is the longest that
    // contains it, or none.
    const Layer* layerOf(std::string_view path) const;
    const Layer* layerNamed(std::string_view name) const;
};

// Reads the table whose header names the columns "layer", "folders", "may include" and "Qt"
// out of a Markdown text. A folder ending in "/*" is the same folder: the star only marks a
// layer made of several subfolders. "none" in a list cell is an empty list.
Expected<LayerTable, std::string> parseLayerTable(std::string_view markdown);

} // namespace ploverkit
