#include "Ploverkit/interface/app/ApplicationEntry.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/interface/app/PloverkitApp.h"
#include "Ploverkit/interface/window/MainWindow.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

extern "C" __attribute__((visibility("default"))) int ploverkit_run_application(int argc,
                                                                                char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ploverkit"));
    QApplication::setDesktopFileName(QStringLiteral("ploverkit"));
    ploverkit::PloverkitApp app;
    if (app.isDuplicate())
        return ploverkit::handOverToRunningCopy();
    app.showMainWindow();
    return QApplication::exec();
}
