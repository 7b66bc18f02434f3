#pragma once

// A benchmark compares two sides only when both did the work: each side that failed says
// why, and the benchmark then ends with exit status 1 and that reason, and prints no figure
// that compares it. What a side must have done is checked, not assumed: a run's exit
// status and the output it showed, the answers a server gave.
#include "Ploverkit/runs/session/ProcessOutputLog.h"

#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <cstdio>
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

// The path of `tool` on PATH, or empty.
inline std::string toolOnPath(const char* tool) {
    return QStandardPaths::findExecutable(QString::fromUtf8(tool)).toStdString();
}

} // namespace ploverkit::bench
