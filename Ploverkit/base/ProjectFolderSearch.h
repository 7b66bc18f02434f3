#pragma once

#include <optional>
#include <string>

namespace ploverkit {

// The nearest folder at or above `absolutePath` that holds a "package.json", searching up to
// the home folder or "/" and never above the home folder. An existing item that is not a
// folder starts the search at its parent; a path that does not exist is walked like a
// folder. `absolutePath` must be absolute and standardized.
std::optional<std::string> findProjectFolder(const std::string& absolutePath);

} // namespace ploverkit
