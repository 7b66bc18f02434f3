#include "Ploverkit/interface/app/ApplicationEntry.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/agent/transport/StartPipe.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/interface/app/PloverkitApp.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/window/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// How long a second copy waits for the running one, which may be starting too.
constexpr auto kHandOverDeadline = std::chrono::seconds(20);
constexpr auto kHandOverRetryInterval = std::chrono::milliseconds(200);

// Another copy owns the agent socket: it shows its window instead of this copy starting.
int handOverToRunningCopy() {
    const std::string socketPath = agentSocketPath();
    const auto deadline = std::chrono::steady_clock::now() + kHandOverDeadline;
    for (;;) {
        auto shown = askRunningCopyToShowWindow(socketPath);
        if (shown)
            return 0;
        // Nothing listens yet while the other copy is still starting.
        const bool notListening = shown.error().kind == AgentSocketError::Kind::notRunning;
        if (notListening && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kHandOverRetryInterval);
            continue;
        }
        std::string message = "Another copy of Ploverkit is already accepting agents, but it "
                              "didn’t bring its window to the front";
        message += notListening ? "." : ": " + shown.error().message();
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
}

} // namespace

} // namespace ploverkit

namespace {

// Runs the windowed application; the executable an update asked to start afterwards, if any,
// comes back in `relaunch`.
int runApplication(int argc, char** argv, QByteArray& relaunch) {
    // Taken while this is the only thread: removing its variable from the environment
    // races with any thread reading the environment, and the toolkit starts threads.
    ploverkit::UniqueFd startPipe = ploverkit::takeStartPipe();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ploverkit"));
    QApplication::setDesktopFileName(QStringLiteral("ploverkit"));
    ploverkit::PloverkitApp app(std::move(startPipe));
    if (app.isDuplicate())
        return ploverkit::handOverToRunningCopy();
    if (app.leavesForTheCommandLine())
        return 1;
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
