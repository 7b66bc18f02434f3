#include "Ploverkit/main/WindowedApplication.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/DisplayCheck.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/base/AllocatorArenas.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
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

// What this process was started with stays its own: a descriptor it inherited (such as the
// pipe through which the command line that started it learns when it ends) is held for the
// process's life but never passed on to the programs it starts.
void keepInheritedDescriptorsFromChildren() {
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    std::vector<int> inherited;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > STDERR_FILENO)
            inherited.push_back(fd);
    }
    for (const int fd : inherited)
        (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

int runWindowedApplication(int argc, char** argv) {
    limitAllocatorArenas();
    keepInheritedDescriptorsFromChildren();
    // A second launch: the running copy brings its window to the front, and that is all.
    if (askRunningCopyToShowWindow(agentSocketPath()))
        return 0;
    if (const auto missingDisplay = missingDisplayMessage()) {
        std::fprintf(stderr, "%s\n", missingDisplay->c_str());
        return 1;
    }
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
