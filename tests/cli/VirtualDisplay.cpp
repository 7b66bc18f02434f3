#include "VirtualDisplay.h"

#include "Ploverkit/base/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace ploverkit::test {

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
// Xvfb writes the display number it chose to this descriptor once it is ready.
constexpr int kDisplayDescriptor = 3;

bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    // -noreset: by default an X server resets once its last client disconnects, and a
    // client that connects meanwhile is refused or cut off. Between two copies of the
    // application (or while xdotool comes and goes with no application up) that made the
    // next copy fail to reach the display and quit right after it started.
    // -r: no auto-repeat. xdotool presses and releases each key in two steps; on a loaded
    // machine the release may come after the repeat delay, and the server would type the
    // key again ("touchhh", a second Return).
    std::vector<std::string> words = {kServer,    "-displayfd", std::to_string(kDisplayDescriptor),
                                      "-noreset", "-nolisten",  "tcp",
                                      "-r",       "-screen",    "0",
                                      screen};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), kDisplayDescriptor);
    ::posix_spawn_file_actions_addchdir_np(&actions, "/");
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, kServer, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (spawned != 0)
        return;
    pid_ = pid;

    // Generous: a loaded machine (a test run at a low priority beside busy cores gets a
    // sliver of the processor) starts the server slowly, but it must start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::string number;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{readEnd.get(), POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char byte;
        const ssize_t got = ::read(readEnd.get(), &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (byte == '\n') {
            if (!number.empty())
                name_ = ":" + number;
            break;
        }
        number.push_back(byte);
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(pid_, std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        waitForExit(pid_, std::chrono::seconds(10));
    }
}

namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

bool VirtualDisplay::closeWindow(const std::string& windowId) const {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    const xcb_atom_t protocols = atomNamed(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atomNamed(connection.get(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::stoul(windowId));
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.get(), 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    return xcb_flush(connection.get()) > 0;
}

bool VirtualDisplay::isPopupShown(const std::string& windowId) const {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(name_.c_str(), nullptr), &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    const auto cookie = xcb_get_window_attributes(connection.get(),
                                                  static_cast<xcb_window_t>(std::stoul(windowId)));
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection.get(), cookie, nullptr), &std::free);
    return attributes && attributes->override_redirect &&
           attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace ploverkit::test
