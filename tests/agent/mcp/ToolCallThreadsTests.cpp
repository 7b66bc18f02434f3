#include "Ploverkit/agent/mcp/ToolCallThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace ploverkit;

TEST(ToolCallThreads, RunsWorkSideBySideUpToTheLimitAndWaitsForAll) {
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> done = 0;
    ToolCallThreads threads(3);
    for (int i = 0; i < 10; ++i)
        threads.start([&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            --running;
            ++done;
        });
    threads.waitForAll();
    EXPECT_EQ(done, 10);
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 1);
    // Usable again after a wait, and a throwing work still counts as finished.
    threads.start([] { throw std::runtime_error("lost"); });
    threads.start([&] { ++done; });
    threads.waitForAll();
    EXPECT_EQ(done, 11);
}
