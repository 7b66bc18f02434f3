#pragma once

#include <string>

namespace ploverkit {

// The application's version as the build was configured.
std::string productVersion();

// Where `cmake --install` puts the executable; shown wherever users are told how to
// reach the command line.
std::string installedExecutablePath();

} // namespace ploverkit
