// Memory after many runs, all kept: runs of coloured output through ScriptRunSession (log,
// screen with its scroll-back, prompt detection), several at once, as a busy day of script
// runs leaves them. After the last run has ended, prints the resident memory as the app
// would have it (no malloc_trim: the app never calls it), the heap the runs still hold
// (allocated and in use) and what the allocator keeps besides (free memory in its arenas),
// with the number of arenas. Target: resident memory at most the base plus what the kept
// runs hold plus 20 %. What a malloc_trim would give back is printed after, for reference.
// Every run must end with status 0 and show all of its text, or the benchmark stops with the
// reason and prints no figure.
//   bench_many_runs_memory [runs] [megabytes per run] [at once]   (default 60 5 20)
#include "Ploverkit/base/AllocatorArenas.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "support/BenchCheck.h"
#include "support/ColourLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ploverkit;
using namespace ploverkit::bench;

namespace {

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Heap in use, and heap the allocator holds without its being in use, in kilobytes.
std::pair<long, long> heapKilobytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return {long((info.uordblks + info.hblkhd) / 1024), long(info.fordblks / 1024)};
}

int arenaCount() {
    // malloc_info lists one <heap> element per arena.
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = ::open_memstream(&text, &size);
    ::malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")); ++p)
        ++count;
    std::free(text);
    return count;
}

void spinFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    limitAllocatorArenas(); // as the application does
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 60;
    const long bytes = (argc > 2 ? std::atol(argv[2]) : 5) * 1'000'000;
    const int atOnce = argc > 3 ? std::atoi(argv[3]) : 20;

    // Each run must have ended with status 0 and shown all of its text: runs that died at
    // once would hold nothing, and their memory would read as a win.
    const auto failureOf = [](const ScriptRunSession& run, std::int64_t expectedText) {
        return runFailure(run, expectedText, run.script().name.toStdString());
    };

    // The base: one run made and ended, so that what every run shares is counted in it.
    {
        auto warmUp = ScriptRunSession::create(ProjectScript{QStringLiteral("warm"), {}},
                                               PackageManager::npm);
        warmUp->launchProcess(QStringLiteral(PLOVERKIT_COLOUR_STREAM),
                              {QStringLiteral("bytes"), QStringLiteral("1000")},
                              {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                              QDir::tempPath(), QStringLiteral("colour_stream"));
        spinUntilEnded(*warmUp, std::chrono::milliseconds(5));
        if (const auto failure = failureOf(*warmUp, loggedTextSize(colouredBytes(1000))))
            return benchmarkFailed(*failure);
    }
    spinFor(2500); // the prompt worker's thread has lingered and ended
    const long base = residentKilobytes();
    const long baseHeap = heapKilobytes().first;

    std::vector<std::shared_ptr<ScriptRunSession>> kept;
    int started = 0;
    auto active = [&] {
        return int(std::count_if(kept.begin(), kept.end(),
                                 [](const auto& run) { return run->status().isActive(); }));
    };
    while (started < runs || active() > 0) {
        while (started < runs && active() < atOnce) {
            auto run = ScriptRunSession::create(
                ProjectScript{QStringLiteral("run%1").arg(started), {}}, PackageManager::npm);
            run->launchProcess(QStringLiteral(PLOVERKIT_COLOUR_STREAM),
                               {QStringLiteral("bytes"), QString::number(bytes)},
                               {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                               QDir::tempPath(), QStringLiteral("colour_stream"));
            kept.push_back(std::move(run));
            ++started;
        }
        spinFor(5);
    }
    const std::int64_t expectedText = loggedTextSize(colouredBytes(std::size_t(bytes)));
    for (const auto& run : kept)
        if (const auto failure = failureOf(*run, expectedText))
            return benchmarkFailed(*failure);
    spinFor(2500);
    const long resident = residentKilobytes();
    const auto [inUse, freeInArenas] = heapKilobytes();
    const long held = inUse - baseHeap;
    std::printf("%d runs of %ld MB, %d at once, all kept\n", runs, bytes / 1'000'000, atOnce);
    std::printf("resident: base %ld MB, after the runs %ld MB (+%ld MB)\n", base / 1024,
                resident / 1024, (resident - base) / 1024);
    std::printf("heap the kept runs hold: %ld MB (%.2f MB a run); free heap kept by the "
                "allocator: %ld MB in %d arenas\n",
                held / 1024, double(held) / 1024.0 / runs, freeInArenas / 1024, arenaCount());
    std::printf("resident / (base + held): %.2f (target <= 1.2)\n",
                double(resident) / double(base + held));
    ::malloc_trim(0);
    std::printf("for reference, after a malloc_trim the app does not make: resident %ld MB\n",
                residentKilobytes() / 1024);
    // Ends with the runs still held, so that a heap profiler run around the benchmark lists
    // what they hold as not freed.
    std::fflush(stdout);
    std::_Exit(0);
}
