// Preloaded into the command line by tests (LD_PRELOAD) to shorten its wait for an answer, so
// that a test sees a client whose time runs out, as one's does after five and a half minutes,
// within seconds. Only the client's receive time-outs (330 s and more) change: to the seconds
// that PLOVERKIT_TEST_ANSWER_WAIT holds.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

using SetSocketOption = int (*)(int, int, int, const void*, socklen_t);

SetSocketOption systemSetSocketOption() {
    static const SetSocketOption system = [] {
        void* symbol = ::dlsym(RTLD_NEXT, "setsockopt");
        SetSocketOption function = nullptr;
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    }();
    return system;
}

} // namespace

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    const char* wait = std::getenv("PLOVERKIT_TEST_ANSWER_WAIT");
    if (wait && level == SOL_SOCKET && name == SO_RCVTIMEO && length == sizeof(timeval)) {
        timeval shortened{};
        std::memcpy(&shortened, value, sizeof shortened);
        if (shortened.tv_sec >= 330) {
            shortened.tv_sec = std::atoi(wait);
            shortened.tv_usec = 0;
            return systemSetSocketOption()(fd, level, name, &shortened, length);
        }
    }
    return systemSetSocketOption()(fd, level, name, value, length);
}
