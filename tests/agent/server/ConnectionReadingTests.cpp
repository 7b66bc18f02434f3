/*
 * Tests the two pieces that read a connection: RequestLineCollector gathers a request line from
 * chunks under a byte limit and returns unterminated text on finish, and ConnectionWorkerPool must
 * go on running queued jobs after one of them throws.
 */
#include "Ploverkit/agent/server/ConnectionWorkerPool.h"
#include "Ploverkit/agent/server/RequestLineCollector.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace ploverkit;

TEST(RequestLineCollector, KeepsTheBlockingReadsRules) {
    using Progress = RequestLineCollector::Progress;
    {
        RequestLineCollector collector(8);
        EXPECT_EQ(collector.add("{\"a\""), Progress::needMore);
        EXPECT_EQ(collector.add(":1}\nrest"), Progress::complete);
        EXPECT_EQ(collector.takeLine(), "{\"a\":1}");
    }
    {
        // The chunk that ends the line is not measured; one without a line feed is.
        RequestLineCollector collector(4);
        EXPECT_EQ(collector.add("12345678\n"), Progress::complete);
        EXPECT_EQ(collector.takeLine(), "12345678");
        RequestLineCollector tooLong(4);
        EXPECT_EQ(tooLong.add("1234"), Progress::needMore);
        // Four held bytes sit at the limit of 4 and still need more; the fifth byte, in a chunk
        // with no line feed, makes the line too large.
        EXPECT_EQ(tooLong.add("5"), Progress::tooLarge);
    }
    {
        RequestLineCollector collector(8);
        EXPECT_EQ(collector.finish(), std::nullopt);
        EXPECT_EQ(collector.add("{}"), Progress::needMore);
        EXPECT_EQ(collector.finish(), "{}");
    }
}

TEST(ConnectionWorkerPool, AJobThatThrowsEndsOnlyItself) {
    std::atomic<int> done = 0;
    {
        // With a single worker running every job, the three counting jobs can only finish if that
        // worker outlived both throws, one of them a plain int.
        ConnectionWorkerPool pool(1);
        EXPECT_TRUE(pool.submit([] { throw std::runtime_error("lost"); }));
        EXPECT_TRUE(pool.submitUrgent([] { throw 42; }));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(pool.submit([&] { ++done; }));
        while (done < 3)
            std::this_thread::yield();
    }
    EXPECT_EQ(done, 3);
}
