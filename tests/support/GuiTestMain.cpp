// GoogleTest main for widget tests; CTest runs it with the offscreen platform.
#include "Ploverkit/interface/style/DarkScheme.h"
#include "Ploverkit/model/TestHost.h"
#include "support/ProcessTemporaryFolder.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ploverkit::markAsTestHost();
    const ploverkit::test::ProcessTemporaryFolder temporaryFolder;
    // Widget tests run without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the application looks, so screenshots show what a person sees.
    ploverkit::applyDarkScheme();
    // A desktop that leaves animations on (Qt's generic themes report none at all).
    QApplication::setEffectEnabled(Qt::UI_General, true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
