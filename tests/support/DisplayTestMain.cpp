// GoogleTest main for tests that need real input: the whole process shows its windows on an
// X server of its own, which xdotool drives as a person would, with a screen of the size
// the binary is built for. Listing the tests starts no server; running them without one fails.
#include "Ploverkit/interface/app/KeyboardHandling.h"
#include "Ploverkit/interface/style/DarkScheme.h"
#include "Ploverkit/model/TestHost.h"
#include "cli/VirtualDisplay.h"
#include "support/ProcessTemporaryFolder.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#ifndef PLOVERKIT_TEST_SCREEN
#define PLOVERKIT_TEST_SCREEN "1280x800x24"
#endif

int main(int argc, char** argv) {
    ploverkit::markAsTestHost();
    const ploverkit::test::ProcessTemporaryFolder temporaryFolder;
    bool listing = false;
    for (int index = 1; index < argc; ++index)
        listing = listing || std::strncmp(argv[index], "--gtest_list_tests", 18) == 0;
    std::unique_ptr<ploverkit::test::VirtualDisplay> display;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        display = std::make_unique<ploverkit::test::VirtualDisplay>(PLOVERKIT_TEST_SCREEN);
        // Without its X server no test here checks what it says: each fails rather than
        // passes or skips unseen.
        if (!display->isRunning()) {
            std::fprintf(stderr, "Xvfb did not start, and these tests need an X server of "
                                 "their own (make test installs Xvfb)\n");
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(display->name()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The tray is the X11 one a test starts, not a desktop's D-Bus watcher.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        // As the application looks, so screenshots show what a person sees, and as it takes
        // keys, so real keys reach what they reach there.
        ploverkit::applyDarkScheme();
        ploverkit::installKeyboardHandling(app);
        // A desktop that leaves animations on (Qt's generic themes report none at all).
        QApplication::setEffectEnabled(Qt::UI_General, true);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
