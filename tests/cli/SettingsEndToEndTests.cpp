// The application's settings file against another program holding its lock, through the
// real executable: the window and every agent go on meanwhile, and the settings are saved
// once the lock is free.
#include "AppUnderTest.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

const std::string kShop = R"({"name": "shop", "scripts": {"serve": "sleep 60"}})";

// Whether some process holds the lock on `path`, as a try of our own finds.
bool isLockedElsewhere(const std::string& path) {
    const ploverkit::UniqueFd probe(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    return probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The recent projects the settings file lists, or none when it can't be read.
std::vector<std::string> storedRecentProjects(const std::string& settingsFile) {
    const std::string text = fileText(settingsFile);
    const auto settings = nlohmann::json::parse(text, nullptr, false);
    if (!settings.is_object() || !settings.contains("recentProjectPaths"))
        return {};
    return settings["recentProjectPaths"].get<std::vector<std::string>>();
}

} // namespace

// Before, opening a project saved the recent list with the main thread waiting in flock:
// `open` was answered only once the holder let go, and `status` as late.
TEST(SettingsEndToEnd, AnotherProgramHoldingTheSettingsLockHoldsUpNeitherWindowNorAgents) {
    AppUnderTest app;
    ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
    const std::string shop = app.makeProject("shop", kShop);
    const std::string settingsFolder = app.root() + "/config/Ploverkit";
    std::filesystem::create_directories(settingsFolder);
    const std::string settingsFile = settingsFolder + "/preferences.json";
    const std::string lockFile = settingsFile + ".lock";

    ChildCommand holder({"/usr/bin/flock", lockFile, "/bin/sleep", "600"}, currentEnvironment(),
                        "/");
    ASSERT_TRUE(holder.isStarted());
    ASSERT_TRUE(pollUntil([&] { return isLockedElsewhere(lockFile); }, 60s));

    // Opening remembers the project in the recent list: a save that can't take the lock.
    auto opening = app.start({"open", shop}, shop);
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(opening->waitFor(120s));
    EXPECT_EQ(opening->result().status, 0) << opening->result().standardError;
    const auto status = app.run({"status"}, shop);
    EXPECT_EQ(status.status, 0) << status.standardError;
    EXPECT_EQ(status.standardOutput, "shop — " + shop +
                                         " (npm, in front)\n"
                                         "  serve  idle\n");
    ASSERT_TRUE(isLockedElsewhere(lockFile)) << "answered only once the lock was free";
    EXPECT_TRUE(storedRecentProjects(settingsFile).empty());

    // The holder lets go: the save is tried again and goes through.
    holder.signalGroup(SIGKILL);
    ASSERT_TRUE(holder.waitFor(60s));
    EXPECT_TRUE(pollUntil(
        [&] { return storedRecentProjects(settingsFile) == std::vector<std::string>{shop}; }, 60s));
}
