// GoogleTest main for tests that need a Qt event loop but no display.
#include "Ploverkit/model/TestHost.h"
#include "support/ProcessTemporaryFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ploverkit::markAsTestHost();
    const ploverkit::test::ProcessTemporaryFolder temporaryFolder;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
