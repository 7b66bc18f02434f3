#pragma once

namespace ploverkit {

// Opens the application library that sits beside the executable (or in the installed
// library folder) and runs the windowed application. Only this mode loads Qt.
int runWindowedApplication(int argc, char** argv);

} // namespace ploverkit
