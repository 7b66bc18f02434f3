// Preloaded into the application by the inotify-limit tests (LD_PRELOAD) where the system
// refuses them a user namespace of their own (a chroot, a container), in which they would
// lower the real per-user limit: the application's inotify calls then fail as they do at
// that limit. PLOVERKIT_TEST_INOTIFY_LIMIT says which: "instances" (no instance can be
// made, EMFILE) or "watches" (no watch can be added, ENOSPC).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/inotify.h>

namespace {

bool limitReached(const char* which) {
    const char* limit = std::getenv("PLOVERKIT_TEST_INOTIFY_LIMIT");
    return limit && std::strcmp(limit, which) == 0;
}

template <typename Function> Function systemFunction(const char* name) {
    void* symbol = ::dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

} // namespace

extern "C" int inotify_init() {
    if (limitReached("instances")) {
        errno = EMFILE;
        return -1;
    }
    static const auto system = systemFunction<int (*)()>("inotify_init");
    return system();
}

extern "C" int inotify_init1(int flags) {
    if (limitReached("instances")) {
        errno = EMFILE;
        return -1;
    }
    static const auto system = systemFunction<int (*)(int)>("inotify_init1");
    return system(flags);
}

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) {
    if (limitReached("watches")) {
        errno = ENOSPC;
        return -1;
    }
    static const auto system =
        systemFunction<int (*)(int, const char*, uint32_t)>("inotify_add_watch");
    return system(fd, path, mask);
}
