// GoogleTest main for tests that need real input: the whole process shows its windows on an
// X server of its own, which xdotool drives as a person would. Listing the tests starts
// no server.
#include "Ploverkit/model/TestHost.h"
#include "cli/VirtualDisplay.h"

#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
    ploverkit::markAsTestHost();
    bool listing = false;
    for (int index = 1; index < argc; ++index)
        listing = listing || std::strncmp(argv[index], "--gtest_list_tests", 18) == 0;
    std::unique_ptr<ploverkit::test::VirtualDisplay> display;
    if (!listing) {
        display = std::make_unique<ploverkit::test::VirtualDisplay>();
        if (display->isRunning()) {
            qputenv("DISPLAY", QByteArray::fromStdString(display->name()));
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !display || !display->isRunning())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
