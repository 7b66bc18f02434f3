#include "Ploverkit/agent/mcp/ToolCallThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace ploverkit;

TEST(ToolCallThreads, RunsWorkSideBySideUpToTheLimitAndWaitsForAll) {
    // Each work waits at a gate until the test opens it, so the pool must reach its limit
    // of three at once before any ends: work run one after another never gets there.
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    int done = 0;
    bool open = false;
    ToolCallThreads threads(3);
    for (int i = 0; i < 10; ++i)
        threads.start([&] {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            --running;
            ++done;
        });
    bool sideBySide = false;
    {
        std::unique_lock lock(mutex);
        sideBySide = changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == 3; });
        open = true;
    }
    changed.notify_all();
    threads.waitForAll();
    EXPECT_TRUE(sideBySide) << "at most " << most << " ran at once";
    EXPECT_EQ(done, 10);
    EXPECT_EQ(most, 3);
    // Usable again after a wait, and a throwing work still counts as finished.
    threads.start([] { throw std::runtime_error("lost"); });
    threads.start([&] {
        const std::lock_guard lock(mutex);
        ++done;
    });
    threads.waitForAll();
    EXPECT_EQ(done, 11);
}

TEST(ToolCallThreads, StartNeverWaitsAndQueuedWorkRunsInOrderOnceAPlaceIsFree) {
    std::mutex gate;
    std::unique_lock closed(gate);
    std::mutex orderMutex;
    std::vector<int> order;
    std::atomic<int> done = 0;
    {
        ToolCallThreads threads(2);
        for (int i = 0; i < 2; ++i)
            threads.start([&] {
                const std::lock_guard passed(gate);
                ++done;
            });
        // Both places are taken by work that blocks; more work must still be accepted at once.
        for (int i = 0; i < 5; ++i)
            threads.start([&, i] {
                const std::lock_guard lock(orderMutex);
                order.push_back(i);
                ++done;
            });
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(order.empty());
        closed.unlock();
        threads.waitForAll();
        EXPECT_EQ(done, 7);
        // The queue is first in, first out; with two threads taking from it the order of
        // finishing may interleave, but every item ran exactly once.
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));

        // Work queued behind a limit of one runs strictly in order, and the destructor waits.
        ToolCallThreads single(1);
        order.clear();
        for (int i = 0; i < 4; ++i)
            single.start([&, i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::lock_guard lock(orderMutex);
                order.push_back(i);
            });
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}
