#pragma once

// The anchor most benchmarks measure against: a program's output read straight from its
// pseudo-terminal, with no screen, log or window behind it.
#include "Ploverkit/runs/process/PKManagedProcess.h"
#include "BenchCheck.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ploverkit::bench {

// Starts `process`, reads its terminal to the end and waits for it, timing from `start`.
// A failure, named after `what`, unless it started, read at least `expectedBytes` and ended
// with status 0.
inline Timed readWholeRun(PKManagedProcess& process, std::chrono::steady_clock::time_point start,
                          std::size_t expectedBytes, const std::string& what) {
    if (const auto error = process.start())
        return Timed::failed(what + " could not start: " + error->description);
    std::vector<char> buffer(64 * 1024);
    std::size_t total = 0;
    for (;;) {
        const auto count = process.readOutput(std::span(buffer));
        if (count < 0)
            return Timed::failed(what + " could not read its terminal: " + std::strerror(errno));
        if (count == 0)
            break;
        total += std::size_t(count);
    }
    while (process.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (process.terminationStatus() != 0)
        return Timed::failed(what + " ended with status " +
                             std::to_string(process.terminationStatus()));
    if (total < expectedBytes)
        return Timed::failed(what + " got " + std::to_string(total) + " of " +
                             std::to_string(expectedBytes) + " bytes");
    return {seconds, {}};
}

} // namespace ploverkit::bench
