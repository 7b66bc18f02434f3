#pragma once

// An X server of the test's own (Xvfb on a free display number), so that the application
// shows real windows that the test can find and type into.
#include <string>
#include <sys/types.h>

namespace ploverkit::test {

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of `screen` (width x height x depth) and waits until it
    // accepts clients.
    explicit VirtualDisplay(const std::string& screen = "1280x800x24");
    // Stops the server and reaps it.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return !name_.empty(); }
    // The DISPLAY value, as ":12".
    const std::string& name() const { return name_; }

    // Asks the window with this id (decimal, as xdotool prints it) to close, as a window
    // manager's close button does (WM_DELETE_WINDOW). False when the request was not sent.
    bool closeWindow(const std::string& windowId) const;
    // Whether the window with this id is a popup (a menu: placed by the application itself,
    // past any window manager) and is on the screen.
    bool isPopupShown(const std::string& windowId) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace ploverkit::test
