// `cmake --install` into a fresh prefix gives a working executable that finds its
// application library where the install put it, plus the desktop entry and its icon.
#include "ChildCommand.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "support/FakeAgentServer.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

extern char** environ;

using namespace ploverkit::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(InstalledLayout, TheInstalledExecutableRunsAndStartsItsWindow) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path root = fs::canonical(folder.path());
    const fs::path prefix = root / "prefix";
    // The executable is built into <build>/bin.
    const fs::path buildFolder = fs::path(kExecutable).parent_path().parent_path();
    ASSERT_TRUE(fs::exists(buildFolder / "cmake_install.cmake")) << buildFolder;

    const auto installed = runChildCommand(
        {"/usr/bin/env", "cmake", "--install", buildFolder.string(), "--prefix", prefix.string()},
        currentEnvironment(), root.string(), 60s);
    ASSERT_EQ(installed.status, 0) << installed.standardOutput << installed.standardError;

    const fs::path executable = prefix / "bin/ploverkit";
    const std::string desktopEntry = fileText(prefix / "share/applications/ploverkit.desktop");
    EXPECT_NE(desktopEntry.find("\nExec=ploverkit\n"), std::string::npos) << desktopEntry;
    EXPECT_NE(desktopEntry.find("\nIcon=ploverkit\n"), std::string::npos) << desktopEntry;
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/ploverkit.svg"));

    const std::vector<std::string> environment = {
        "HOME=" + (root / "home").string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_RUNTIME_DIR=" + root.string(),
        "PLOVERKIT_AGENT_SOCKET=" + (root / "agent.sock").string(),
        "QT_QPA_PLATFORM=offscreen",
        "SHELL=/bin/sh",
        "PATH=/usr/bin:/bin",
        "LC_ALL=C.UTF-8",
    };
    const auto version =
        runChildCommand({executable.string(), "version"}, environment, root.string(), 20s);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "Ploverkit " + ploverkit::productVersion() + "\n");

    // No display at all: the window opens offscreen from the installed library.
    ChildCommand application({executable.string()}, environment, root.string());
    ASSERT_TRUE(application.isStarted());
    ExecutableResult status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !application.waitFor(0ms)) {
        status = runChildCommand({executable.string(), "status"}, environment, root.string(), 20s);
        if (status.status == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(status.status, 0) << status.standardError << application.result().standardError;
    EXPECT_EQ(status.standardOutput, "No projects are open in Ploverkit.\n");

    const std::string maps = fileText("/proc/" + std::to_string(application.pid()) + "/maps");
    fs::path library;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.path().filename() == "libploverkit_app.so")
            library = entry.path();
    ASSERT_FALSE(library.empty()) << "no application library was installed";
    EXPECT_NE(maps.find(library.string() + "\n"), std::string::npos) << library;
    EXPECT_EQ(maps.find(buildFolder.string() + "/bin/libploverkit_app.so"), std::string::npos)
        << "the library of the build was loaded";

    application.signalGroup(SIGTERM);
    ASSERT_TRUE(application.waitFor(20s));
    EXPECT_EQ(application.result().status, 0);
}

TEST(InstalledLayout, AnExecutableRunsOnlyALibraryOfItsOwnVersion) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path root = fs::canonical(folder.path());
    const fs::path prefix = root / "prefix";
    const fs::path buildFolder = fs::path(kExecutable).parent_path().parent_path();
    const auto installed = runChildCommand(
        {"/usr/bin/env", "cmake", "--install", buildFolder.string(), "--prefix", prefix.string()},
        currentEnvironment(), root.string(), 60s);
    ASSERT_EQ(installed.status, 0) << installed.standardOutput << installed.standardError;

    // As if an update had replaced the library and not yet the executable, and never will.
    fs::path library;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.path().filename() == "libploverkit_app.so")
            library = entry.path();
    ASSERT_FALSE(library.empty());
    const fs::path ownVersion = root / "own-version.so";
    fs::copy_file(library, ownVersion);
    fs::copy_file(PLOVERKIT_OTHER_VERSION_LIBRARY, library, fs::copy_options::overwrite_existing);

    const std::vector<std::string> environment = {
        "HOME=" + (root / "home").string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "PLOVERKIT_AGENT_SOCKET=" + (root / "agent.sock").string(),
        "QT_QPA_PLATFORM=offscreen",
        "PATH=/usr/bin:/bin",
        "LC_ALL=C.UTF-8",
    };
    const auto started =
        runChildCommand({(prefix / "bin/ploverkit").string()}, environment, root.string(), 30s);
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.standardOutput, "") << "the library of another version ran";
    EXPECT_EQ(started.standardError, "Ploverkit couldn’t start its window: its application "
                                     "library is of another version.\n");

    // The library of its own version arriving a moment later, as the update's second rename
    // brings it, is waited for.
    ChildCommand application({(prefix / "bin/ploverkit").string()}, environment, root.string());
    ASSERT_TRUE(application.isStarted());
    std::this_thread::sleep_for(300ms);
    fs::rename(ownVersion, library);
    ExecutableResult status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !application.waitFor(0ms)) {
        status = runChildCommand({(prefix / "bin/ploverkit").string(), "status"}, environment,
                                 root.string(), 20s);
        if (status.status == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status.status, 0) << application.result().standardError;
    application.signalGroup(SIGTERM);
    ASSERT_TRUE(application.waitFor(20s));
    EXPECT_EQ(application.result().status, 0);
}
