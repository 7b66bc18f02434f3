// The application following its projects' package.json files with many projects open, and
// where the system's inotify limits are used up. The limits are lowered in a user namespace
// of the test's own (the sysctls under /proc/sys/user belong to it), so nothing outside the
// test's processes is touched, and nothing is left changed however the test ends. Where the
// system refuses the test a user namespace (in a chroot, or a container that forbids them),
// the application's inotify calls are made to fail as they do at the limit instead.
#include "AppUnderTest.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

struct InotifyUse {
    int instances = 0;
    int watches = 0;
};

// The inotify instances a process holds and the watches they carry.
InotifyUse inotifyUseOf(pid_t pid) {
    InotifyUse use;
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string() != "anon_inode:inotify")
            continue;
        ++use.instances;
        std::istringstream lines(fileText(process + "/fdinfo/" + entry.path().filename().string()));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("inotify wd:"))
                ++use.watches;
    }
    return use;
}

// Waits until the application listens on the test's socket; false when it ended first or
// took too long.
bool waitUntilListening(const AppUnderTest& app, ChildCommand& application) {
    // Listening before the command line asks, which would start a copy of its own.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (app.applicationPid() != application.pid()) {
        if (std::chrono::steady_clock::now() >= deadline || application.waitFor(100ms))
            return false;
    }
    return true;
}

void writeInPlace(const std::string& path, const std::string& text) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::trunc);
    file << text;
}

void replace(const std::string& path, const std::string& text) {
    std::ofstream(path + ".new") << text;
    fs::rename(path + ".new", path);
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each case: the per-user limit set to 0 in the namespace, the inotify calls that fail
// where there is no namespace, and what the log names.
struct Limit {
    const char* setting;
    const char* failing;
    const char* logged;
};

// Whether this process may make a user namespace, which the kernel refuses in a chroot.
bool userNamespacesAllowed() {
    return runChildCommand({"/usr/bin/unshare", "--user", "--map-root-user", "/bin/true"}, {}, "/",
                           60s)
               .status == 0;
}

// How the application is started with the limit used up.
std::vector<std::string> launcherAtTheLimit(const Limit& limit) {
    if (userNamespacesAllowed())
        return {"/usr/bin/unshare",
                "--user",
                "--map-root-user",
                "/bin/sh",
                "-c",
                std::string("echo 0 > /proc/sys/user/") + limit.setting + " && exec \"$0\""};
    return {"/usr/bin/env", std::string("LD_PRELOAD=") + PLOVERKIT_INOTIFY_LIMIT_LIBRARY,
            std::string("PLOVERKIT_TEST_INOTIFY_LIMIT=") + limit.failing};
}

void PrintTo(const Limit& limit, std::ostream* out) {
    *out << limit.setting;
}

class FolderWatchAtTheLimit : public ::testing::TestWithParam<Limit> {};

} // namespace

// Two hundred projects opened at once in the open panel (all of a folder's folders chosen)
// take one inotify instance of the application, where one each would use up the 128 that
// Debian allows a user; and each follows its own package.json.
TEST(FolderWatchWithManyProjects, TwoHundredOpenProjectsTakeOneInotifyInstance) {
    constexpr int kProjects = 200;
    AppUnderTest app;
    ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
    const std::string projects = app.root() + "/projects";
    const auto project = [&](int i) { return projects + "/p" + std::to_string(i); };
    for (int i = 0; i < kProjects; ++i)
        app.makeProject("projects/p" + std::to_string(i), R"({"scripts": {"dev": "echo dev"}})");
    // The open panel starts in the application's folder.
    auto application = app.startApplication({}, projects);
    ASSERT_TRUE(waitUntilListening(app, *application)) << application->result().standardError;
    ASSERT_TRUE(app.waitForMainWindow(true, 180s));

    const auto openProjects = [&] {
        const std::string status = app.run({"status"}, app.root()).standardOutput;
        return occurrences(status, " — " + projects + "/p");
    };
    // The panel lists the folder's entries as they are read; a choice made before the last
    // arrived is made again until every project is open.
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    while (openProjects() < kProjects && std::chrono::steady_clock::now() < deadline) {
        app.typeKeys(*app.mainWindow(), "ctrl+o");
        ASSERT_TRUE(app.waitForWindowTitled("Open a project", 60s));
        const std::string panel = *app.windowTitled("Open a project");
        // From the name field back to the list of folders, all of them chosen (their names
        // fill the name field), and Open.
        for (const char* key : {"shift+Tab", "ctrl+a", "Tab", "Return"})
            app.typeKeys(panel, key);
        const auto closing = std::chrono::steady_clock::now() + 60s;
        while (app.windowTitled("Open a project") && std::chrono::steady_clock::now() < closing)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(openProjects(), kProjects);

    const InotifyUse use = inotifyUseOf(application->pid());
    EXPECT_EQ(use.instances, 1);
    // Each project's folder and package.json, the preferences' folder, and the settings
    // folder where the desktop's files would be (the tray's ink and the animation switch
    // follow them; both share the one watch).
    EXPECT_EQ(use.watches, 2 * kProjects + 2);

    writeInPlace(project(kProjects - 1) + "/package.json",
                 R"({"scripts": {"dev": "echo dev", "added": "echo added"}})");
    replace(project(0) + "/package.json", R"({"scripts": {"renamed": "echo renamed"}})");
    EXPECT_TRUE(app.waitForStatusLine(project(kProjects - 1), "added  idle"));
    EXPECT_TRUE(app.waitForStatusLine(project(0), "renamed  idle"));

    EXPECT_TRUE(app.quitApplication());
    EXPECT_TRUE(application->waitFor(60s));
}

TEST_P(FolderWatchAtTheLimit, AProjectStillFollowsItsPackageJsonAndTheLogSaysWhy) {
    AppUnderTest app;
    ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
    const std::string shop = app.makeProject("shop", R"({"scripts": {"hello": "echo hello"}})");
    auto application = app.startApplication(launcherAtTheLimit(GetParam()), shop);
    ASSERT_TRUE(waitUntilListening(app, *application)) << application->result().standardError;

    auto opening = app.start({"open"}, shop);
    ASSERT_TRUE(app.answerOpenQuestion("Return")) << application->result().standardError;
    ASSERT_TRUE(opening->waitFor(120s));
    ASSERT_EQ(opening->result().status, 0) << opening->result().standardError;
    // The limit holds inside: nothing is watched through inotify.
    ASSERT_EQ(inotifyUseOf(application->pid()).watches, 0) << application->result().standardError;

    // Written in place, as npm pkg set and editors that save in place do.
    writeInPlace(shop + "/package.json",
                 R"({"scripts": {"hello": "echo hello", "added": "echo added"}})");
    EXPECT_TRUE(app.waitForStatusLine(shop, "added  idle"))
        << app.run({"status"}, shop).standardOutput;
    // Replaced, as other editors save.
    replace(shop + "/package.json", R"({"scripts": {"renamed": "echo renamed"}})");
    EXPECT_TRUE(app.waitForStatusLine(shop, "renamed  idle"))
        << app.run({"status"}, shop).standardOutput;

    const std::string log = application->result().standardError;
    EXPECT_EQ(occurrences(log, "Ploverkit can't watch " + shop + " for changes: the system's " +
                                   GetParam().logged),
              1)
        << log;

    EXPECT_TRUE(app.quitApplication());
    EXPECT_TRUE(application->waitFor(60s));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FolderWatchAtTheLimit,
    ::testing::Values(Limit{"max_inotify_instances", "instances", "inotify instances are used up"},
                      Limit{"max_inotify_watches", "watches", "inotify watches are used up"}),
    [](const ::testing::TestParamInfo<Limit>& limit) {
        return std::string(limit.param.setting) == "max_inotify_instances" ? "Instances"
                                                                           : "Watches";
    });
