#pragma once

// The one symbol the executable looks up after opening the application library.
extern "C" int ploverkit_run_application(int argc, char** argv);
