#include "Ploverkit/runs/session/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

void spinUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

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
    spinUntil([&] { return seen.size() == 100; });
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
    spinUntil([&] { return ranAfter >= 0; });
    EXPECT_GE(ranAfter, 95);
}
