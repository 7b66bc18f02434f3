#include "Ploverkit/interface/ApplicationEntry.h"

#include "Ploverkit/agent/ProductInfo.h"
#include "Ploverkit/interface/MainWindow.h"
#include "Ploverkit/interface/PloverkitApp.h"
#include "Ploverkit/interface/PloverkitAppDelegate.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Runs the windowed application; the executable an update asked to start afterwards, if any,
// comes back in `relaunch`.
int runApplication(int argc, char** argv, QByteArray& relaunch) {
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
    const int status = QApplication::exec();
    relaunch = QFile::encodeName(app.delegate().relaunchExecutable());
    return status;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const char* ploverkit_application_version() {
    static const std::string version = ploverkit::productVersion();
    return version.c_str();
}

extern "C" __attribute__((visibility("default"))) int ploverkit_run_application(int argc,
                                                                                char** argv) {
    QByteArray relaunch;
    const int status = runApplication(argc, argv, relaunch);
    if (!relaunch.isEmpty()) {
        // Everything of this copy has ended (the runs, the socket and its lock, whose
        // descriptors are all close-on-exec): the updated executable takes over the process.
        char* const arguments[] = {relaunch.data(), nullptr};
        ::execv(relaunch.constData(), arguments);
        std::fprintf(stderr, "Ploverkit couldn’t start its updated copy.\n");
    }
    return status;
}
