#include "Ploverkit/main/WindowedApplication.h"

#include <cstdio>
#include <dlfcn.h>
#include <linux/limits.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ploverkit {

namespace {

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(length));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

int runWindowedApplication(int argc, char** argv) {
    const std::string folder = executableFolder();
    // Beside the executable in the build tree; where `cmake --install` put it otherwise.
    const std::vector<std::string> candidates = {
        folder + "/libploverkit_app.so",
        folder + "/" PLOVERKIT_INSTALLED_LIBRARY_FOLDER "/libploverkit_app.so",
    };
    std::string lastError = "the application library is missing";
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), R_OK) != 0)
            continue;
        // Kept open for the life of the process: the application runs from it.
        void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            lastError = ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char**);
        auto entry = reinterpret_cast<Entry>(::dlsym(library, "ploverkit_run_application"));
        if (!entry) {
            lastError = "the application library has no entry point";
            continue;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "Ploverkit couldn’t start its window: %s.\n", lastError.c_str());
    return 1;
}

} // namespace ploverkit
