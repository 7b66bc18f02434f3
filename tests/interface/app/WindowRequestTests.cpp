/*
 * Checks, for agent socket paths of several lengths up to the longest accepted, that the derived
 * window socket path fits the socket address and begins with the agent path plus ".win", and that
 * askRunningCopyToShowWindow reaches a listener started on it, whose callback runs exactly once.
 */
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/RunningCopyWindow.h"
#include "Ploverkit/interface/app/WindowRequestListener.h"
#include "support/EventLoopWait.h"

#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

// A second launch reaches the running copy's window socket for every agent socket path
// the application accepts, up to the longest.
TEST(WindowRequests, ASecondLaunchReachesTheWindowForEveryAgentSocketLength) {
    // A short folder under /tmp leaves room to pad the name to each length.
    const QTemporaryDir dir("/tmp/pk-XXXXXX");
    const std::string folder = dir.path().toStdString();
    for (const std::size_t length : {30, 96, 97, 100, 101, 103}) {
        // Pads with 's' so the whole path, folder and slash included, is exactly `length`
        // characters.
        const std::string agentPath = folder + "/" + std::string(length - folder.size() - 1, 's');
        ASSERT_EQ(agentPath.size(), length);
        const std::string windowPath = windowRequestSocketPath(agentPath);
        EXPECT_LE(windowPath.size(), socketAddressRoom) << length;
        EXPECT_TRUE(windowPath.starts_with(agentPath + ".win")) << windowPath;

        int shown = 0;
        auto listener = WindowRequestListener::start(windowPath, [&] { ++shown; });
        ASSERT_TRUE(listener) << length << ": " << listener.error().message();
        // Run on another thread so this one can keep spinning waitUntil while the call waits for
        // its answer.
        auto asked = std::async(std::launch::async,
                                [&agentPath] { return askRunningCopyToShowWindow(agentPath); });
        EXPECT_TRUE(waitUntil(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const auto answer = asked.get();
        EXPECT_TRUE(answer) << length << ": " << (answer ? "" : answer.error().message());
        EXPECT_EQ(shown, 1) << length;
    }
}
