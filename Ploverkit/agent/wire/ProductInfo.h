#pragma once

#include <string>

namespace ploverkit {

// The application's version as the build was configured.
std::string productVersion();

// The application's short version text: productVersion(), or "unknown" when the build
// was configured without one.
std::string appVersionString();

// Where `cmake --install` puts the executable; shown wherever users are told how to
// reach the command line.
std::string installedExecutablePath();

// The path of the running executable, or installedExecutablePath() when the system cannot
// tell.
std::string runningExecutablePath();

} // namespace ploverkit
