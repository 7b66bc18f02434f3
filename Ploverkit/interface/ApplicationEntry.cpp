#include "Ploverkit/interface/ApplicationEntry.h"

#include "Ploverkit/interface/MainWindow.h"
#include "Ploverkit/interface/PloverkitApp.h"
#include "Ploverkit/interface/PloverkitAppDelegate.h"

#include <QApplication>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int ploverkit_run_application(int argc,
                                                                                char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ploverkit"));
    QApplication::setDesktopFileName(QStringLiteral("ploverkit"));
    ploverkit::PloverkitApp app;
    if (app.isDuplicate()) {
        std::fputs("Another copy of Ploverkit is already accepting agents.\n", stderr);
        return 0;
    }
    app.showMainWindow();
    app.delegate().applicationDidFinishLaunching();
    return QApplication::exec();
}
