#include "Ploverkit/runs/session/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using ploverkit::test::spinFor;
using ploverkit::test::waitUntil;

TEST(MainQueue, WorkFromAnotherThreadRunsOnTheMainThreadInOrder) {
    std::vector<int> seen;
    std::atomic<bool> wrongThread{false};
    QThread* const mainThread = QCoreApplication::instance()->thread();
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            ploverkit::postToMainQueue([&, i] {
                if (QThread::currentThread() != mainThread)
                    wrongThread = true;
                seen.push_back(i);
            });
    });
    poster.join();
    waitUntil([&] { return seen.size() == 100; });
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(MainQueue, DelayedWorkWaitsForItsTime) {
    QElapsedTimer timer;
    timer.start();
    qint64 ranAfter = -1;
    ploverkit::postToMainQueueAfter(100, [&] { ranAfter = timer.elapsed(); });
    waitUntil([&] { return ranAfter >= 0; });
    EXPECT_GE(ranAfter, 95);
}
