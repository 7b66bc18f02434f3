#pragma once

// A benchmark compares two sides only when both did the work: each side that failed says
// why, and the benchmark then ends with exit status 1 and that reason, and prints no figure
// that compares it. What a side must have done is checked, not assumed: a run's exit
// status and the output it showed, the answers a server gave.
#include "Ploverkit/runs/session/ProcessOutputLog.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QEventLoop>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ploverkit::bench {

// Says why the benchmark can't compare, on standard error; main returns what it gives.
inline int benchmarkFailed(const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "benchmark failed: %s\n", reason.c_str());
    return 1;
}

// A side's time in seconds, or why it has none.
struct Timed {
    double seconds = 0;
    std::string failure;
    bool ok() const { return failure.empty(); }
    static Timed failed(std::string reason) { return {0, std::move(reason)}; }
};

// How many bytes of text a run's log holds once a program has written `written` through a
// pseudo-terminal, which turns each line feed into a carriage return and a line feed:
// escape sequences left out, line ends as one line feed.
inline std::int64_t loggedTextSize(std::string_view written) {
    ProcessOutputLog log;
    std::string throughTerminal;
    constexpr std::size_t kPiece = 1 << 20;
    for (std::size_t start = 0; start < written.size(); start += kPiece) {
        throughTerminal.clear();
        for (const char byte : written.substr(start, kPiece)) {
            if (byte == '\n')
                throughTerminal.push_back('\r');
            throughTerminal.push_back(byte);
        }
        log.append(throughTerminal);
    }
    return log.endOffset();
}

// Turns the event loop, `step` at a time, until `run` has ended: its output and its end
// reach the session on the main thread.
inline void spinUntilEnded(const ScriptRunSession& run,
                           std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    while (run.status().isActive()) {
        QEventLoop loop;
        QTimer::singleShot(step, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Why an ended run did not do the work, said of `what` (the run as the report names it):
// it did not end with status 0, or its log shows less than `expectedText` bytes of text (a
// run that died at once would be quick and small). Nothing when it did the work.
inline std::optional<std::string> runFailure(const ScriptRunSession& run, std::int64_t expectedText,
                                             const std::string& what) {
    if (run.status() != RunStatus::succeeded())
        return what + " ended as " + run.status().statusText().toStdString();
    if (const std::int64_t shown = run.processOutputLog().endOffset(); shown < expectedText)
        return what + " showed " + std::to_string(shown) + " of " + std::to_string(expectedText) +
               " bytes of text";
    return std::nullopt;
}

// The path of `tool` on PATH, or empty.
inline std::string toolOnPath(const char* tool) {
    return QStandardPaths::findExecutable(QString::fromUtf8(tool)).toStdString();
}

} // namespace ploverkit::bench
