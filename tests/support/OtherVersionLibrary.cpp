// An application library of another version than the executable's, as a start between the
// two renames of an update would find it.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) const char* ploverkit_application_version() {
    return "0.0.1";
}

extern "C" __attribute__((visibility("default"))) int ploverkit_run_application(int, char**) {
    std::puts("the other version ran");
    return 7;
}
