/*
 * Tests SerialWorkQueue from outside, on Linux. Items given to post run one at a time in posting
 * order. postAfter items run only after their delay. The worker thread exits when idle and a later
 * post still runs. Destroying the queue drops a pending delayed item without waiting for it.
 */
#include "Ploverkit/runs/session/SerialWorkQueue.h"
#include "support/EventLoopWait.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using ploverkit::SerialWorkQueue;

using ploverkit::test::spinFor;
using ploverkit::test::waitUntil;

TEST(SerialWorkQueue, RunsItemsOneAtATimeInOrderWithDelayedOnesLater) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // Each closure records its value. The shared running counter shows whether two items ever
    // executed at once.
    auto record = [&](int value) {
        return [&, value] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            {
                const std::lock_guard lock(mutex);
                order.push_back(value);
            }
            running.fetch_sub(1);
        };
    };
    SerialWorkQueue queue;
    // The delayed item is posted first but must come last, after all 50 immediate items.
    queue.postAfter(60ms, record(100));
    for (int value = 0; value < 50; ++value)
        queue.post(record(value));
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(mutex);
        return order.size() == 51;
    }));
    EXPECT_FALSE(overlapped);
    for (int value = 0; value < 50; ++value)
        EXPECT_EQ(order[std::size_t(value)], value);
    EXPECT_EQ(order.back(), 100);
}

TEST(SerialWorkQueue, RestartsAfterIdlingAndDropsPendingWorkOnDestruction) {
    std::atomic<int> ran{0};
    std::atomic<pid_t> worker{0};
    auto queue = std::make_unique<SerialWorkQueue>(20ms);
    queue->post([&] {
        // gettid records the worker thread's id so /proc/self/task can show when that thread is
        // gone.
        worker = ::gettid();
        ++ran;
    });
    ASSERT_TRUE(waitUntil([&] { return ran == 1; }));
    // The thread ends for lack of work.
    ASSERT_TRUE(waitUntil([&] {
        return !std::filesystem::exists("/proc/self/task/" + std::to_string(worker.load()));
    }));
    // Posting after the worker has exited must still run the item.
    queue->post([&] { ++ran; });
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }));

    // At reset, a pending 10-second item must neither run nor hold up destruction for 5 seconds.
    queue->postAfter(10s, [&] { ran += 100; });
    const auto before = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "no wait for the delayed item";
    EXPECT_EQ(ran, 2);
}
