// Writes build-tool-like coloured text (an SGR sequence every few words) to its standard
// output, for the benchmarks:
//   colour_stream rate <bytes per second>   paced, until it is killed
//   colour_stream single <bytes>            one byte per write, then it ends
//   colour_stream bytes <bytes>             as fast as it can, then it ends
#include "ColourLines.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using ploverkit::bench::colouredLine;

bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const long amount = std::atol(argv[2]);
    unsigned index = 0;
    if (std::strcmp(argv[1], "single") == 0) {
        std::string line;
        for (long written = 0; written < amount; ++written) {
            if (line.empty())
                line = colouredLine(index++);
            if (!writeAll(line.data(), 1))
                return 1;
            line.erase(0, 1);
        }
        return 0;
    }
    if (std::strcmp(argv[1], "bytes") == 0) {
        std::string burst;
        for (long written = 0; written < amount;) {
            burst.clear();
            while (burst.size() < 16'384)
                burst += colouredLine(index++);
            const std::size_t size =
                std::size_t(std::min<long>(long(burst.size()), amount - written));
            if (!writeAll(burst.data(), size))
                return 1;
            written += long(size);
        }
        return 0;
    }
    // Paced: a burst every 10 ms.
    using Clock = std::chrono::steady_clock;
    const auto tick = std::chrono::milliseconds(10);
    const long perTick = amount / 100;
    auto next = Clock::now();
    std::string burst;
    for (;;) {
        burst.clear();
        while (long(burst.size()) < perTick)
            burst += colouredLine(index++);
        if (!writeAll(burst.data(), burst.size()))
            return 1;
        next += tick;
        std::this_thread::sleep_until(next);
    }
}
