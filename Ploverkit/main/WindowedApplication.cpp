#include "Ploverkit/main/WindowedApplication.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/DisplayCheck.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/base/AllocatorArenas.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/close_range.h>
#include <linux/limits.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ploverkit {

namespace {

// An update replaces the executable and the library one after the other. A start that falls
// between the two renames finds them of different versions and waits this long for the
// second rename before it gives up.
constexpr int kVersionWaitSteps = 40;
constexpr auto kVersionWaitStep = std::chrono::milliseconds(50);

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

// Whether the file this process runs from has been replaced since it started.
bool executableWasReplaced() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 && std::string(buffer, static_cast<size_t>(length)).ends_with(" (deleted)");
}

enum class Opened { started, otherVersion, failed };

// Opens `path` and, when its version is this executable's, runs the application from it.
Opened runFrom(const std::string& path, int argc, char** argv, int& status, std::string& error) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = ::dlerror();
        return Opened::failed;
    }
    using Entry = int (*)(int, char**);
    using Version = const char* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(library, "ploverkit_run_application"));
    auto version = reinterpret_cast<Version>(::dlsym(library, "ploverkit_application_version"));
    if (!entry) {
        ::dlclose(library);
        error = "the application library has no entry point";
        return Opened::failed;
    }
    if (!version || productVersion() != version()) {
        ::dlclose(library);
        error = "its application library is of another version";
        return Opened::otherVersion;
    }
    // Kept open for the life of the process: the application runs from it.
    status = entry(argc, argv);
    return Opened::started;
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
    for (int step = 0; step <= kVersionWaitSteps; ++step) {
        bool otherVersion = false;
        for (const auto& candidate : candidates) {
            if (::access(candidate.c_str(), R_OK) != 0)
                continue;
            int status = 0;
            const Opened opened = runFrom(candidate, argc, argv, status, lastError);
            if (opened == Opened::started)
                return status;
            otherVersion = otherVersion || opened == Opened::otherVersion;
        }
        if (!otherVersion)
            break;
        // This copy is the old one and the update has put the new one in its place.
        if (executableWasReplaced()) {
            const std::string updated = runningExecutablePath();
            ::execv(updated.c_str(), argv);
        }
        std::this_thread::sleep_for(kVersionWaitStep);
    }
    std::fprintf(stderr, "Ploverkit couldn’t start its window: %s.\n", lastError.c_str());
    return 1;
}

} // namespace ploverkit
