#pragma once

// The symbols the executable looks up after opening the application library: the version
// the library was built as (it runs only a library of its own version), and the entry point.
extern "C" const char* ploverkit_application_version();
extern "C" int ploverkit_run_application(int argc, char** argv);
