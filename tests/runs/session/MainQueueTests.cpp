#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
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

// Qt holds a reference of its own to a posted call until the post returns on the posting
// thread, which may be after the main thread has run the call and dropped its reference:
// what the work holds must still end on the main thread, never on the poster's.
TEST(MainQueue, WhatTheWorkHoldsEndsOnTheMainThread) {
    struct Witness {
        Witness(std::atomic<int>& offMain, std::atomic<int>& all)
            : endedOffMain(offMain)
            , ended(all) {}
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        std::atomic<int>& endedOffMain;
        std::atomic<int>& ended;
        ~Witness() {
            if (!ploverkit::isOnMainThread())
                ++endedOffMain;
            ++ended;
        }
    };
    constexpr int posts = 20000;
    std::atomic<int> endedOffMain{0};
    std::atomic<int> ended{0};
    int ran = 0;
    std::thread poster([&] {
        for (int i = 0; i < posts; ++i) {
            auto witness = std::make_shared<Witness>(endedOffMain, ended);
            ploverkit::postToMainQueue([&ran, witness = std::move(witness)] { ++ran; });
        }
    });
    const bool allEnded = waitUntil([&] { return ended == posts; });
    poster.join();
    ASSERT_TRUE(allEnded) << ended << " of " << posts << " ended";
    EXPECT_EQ(ran, posts);
    EXPECT_EQ(endedOffMain, 0) << "of " << posts;
}

TEST(MainQueue, DelayedWorkWaitsForItsTime) {
    QElapsedTimer timer;
    timer.start();
    qint64 ranAfter = -1;
    ploverkit::postToMainQueueAfter(100, [&] { ranAfter = timer.elapsed(); });
    waitUntil([&] { return ranAfter >= 0; });
    EXPECT_GE(ranAfter, 95);
}

// The main-thread-only entry points stop the process when another thread calls them, in
// every build (these tests run in the build `make test` makes, without debug checks).
TEST(MainThreadEntryPoints, AreRecognisedOnTheMainThreadOnly) {
    EXPECT_TRUE(ploverkit::isOnMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = ploverkit::isOnMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(MainThreadEntryPointsDeathTest, StopTheProcessWhenCalledFromAnotherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ploverkit::TerminalScreen screen;
    screen.resize(20, 4); // the main thread may
    EXPECT_DEATH(std::thread([&] { screen.resize(10, 3); }).join(),
                 "TerminalScreen::resize.* was called off the main thread");
    auto session = ploverkit::ScriptRunSession::createTerminal(ploverkit::PackageManager::npm);
    EXPECT_DEATH(std::thread([&] { session->clearOutput(); }).join(),
                 "ScriptRunSession::clearOutput.* was called off the main thread");
}
