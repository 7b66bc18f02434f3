// The tests' own X server stays as it is when its last client leaves: the application's
// copies and xdotool come and go one after another, and a server that reset in between
// refused or cut off whoever connected meanwhile.
#include "VirtualDisplay.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

using ploverkit::test::VirtualDisplay;

namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

Connection connectTo(const VirtualDisplay& display) {
    return Connection(xcb_connect(display.name().c_str(), nullptr), &xcb_disconnect);
}

// The atom's number, or XCB_ATOM_NONE when the server does not know the name (and
// `create` is false) or the request failed.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name, bool create) {
    const auto cookie = xcb_intern_atom(connection, create ? 0 : 1,
                                        static_cast<uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

TEST(VirtualDisplay, KeepsItsStateWhenTheLastClientLeaves) {
    const VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    // A reset forgets every atom a client made, so a name that survives shows there was none.
    const std::string name = "PLOVERKIT_TEST_" + std::to_string(::getpid());
    xcb_atom_t made = XCB_ATOM_NONE;
    {
        const Connection first = connectTo(display);
        ASSERT_EQ(xcb_connection_has_error(first.get()), 0);
        made = internAtom(first.get(), name, true);
        ASSERT_NE(made, XCB_ATOM_NONE);
    }
    // Several clients in a row, each the only one, as xdotool polling for a window.
    for (int client = 0; client < 5; ++client) {
        const Connection next = connectTo(display);
        ASSERT_EQ(xcb_connection_has_error(next.get()), 0) << "client " << client << " refused";
        EXPECT_EQ(internAtom(next.get(), name, false), made) << "client " << client;
    }
}
