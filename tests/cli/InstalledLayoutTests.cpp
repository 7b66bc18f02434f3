// `cmake --install` into a fresh prefix gives a working executable that finds its
// application library where the install put it, plus the desktop entry and its icon.
#include "AppUnderTest.h"
#include "ChildCommand.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "support/BlockedCall.h"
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

// Installs the build into a fresh prefix, checks that the desktop entry and icon are under share,
// then runs the installed executable with a fixed environment rooted in the temporary folder.
TEST(InstalledLayout, TheInstalledExecutableRunsAndStartsItsWindow) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // canonical resolves any symlink in the temporary path, so the library path looked for in
    // /proc maps below is written the way the kernel shows it.
    const fs::path root = fs::canonical(folder.path());
    const fs::path prefix = root / "prefix";
    // The executable is built into <build>/bin.
    const fs::path buildFolder = fs::path(kExecutable).parent_path().parent_path();
    ASSERT_TRUE(fs::exists(buildFolder / "cmake_install.cmake")) << buildFolder;

    // /usr/bin/env finds cmake on the test's PATH; the install runs with the test's own
    // environment, whereas the runs below get the fixed one.
    const auto installed = runChildCommand(
        {"/usr/bin/env", "cmake", "--install", buildFolder.string(), "--prefix", prefix.string()},
        currentEnvironment(), root.string(), 60s);
    ASSERT_EQ(installed.status, 0) << installed.standardOutput << installed.standardError;

    const fs::path executable = prefix / "bin/ploverkit";
    const std::string desktopEntry = fileText(prefix / "share/applications/ploverkit.desktop");
    // Searching for the key between two newlines requires a whole line with exactly that value, so
    // for example "Exec=ploverkit %U" would not match.
    EXPECT_NE(desktopEntry.find("\nExec=ploverkit\n"), std::string::npos) << desktopEntry;
    EXPECT_NE(desktopEntry.find("\nIcon=ploverkit\n"), std::string::npos) << desktopEntry;
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/ploverkit.svg"));

    // This list replaces the test's environment rather than adding to it: home, config, runtime
    // folder and agent socket all lie under the temporary root, and offscreen lets Qt open a
    // window with no display.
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
    // The printed line is compared with the version that the test itself is built with.
    EXPECT_EQ(version.standardOutput, "Ploverkit " + ploverkit::productVersion() + "\n");

    // No display at all: the window opens offscreen from the installed library.
    ChildCommand application({executable.string()}, environment, root.string());
    ASSERT_TRUE(application.isStarted());
    ExecutableResult status;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // status is retried every 100 ms until it succeeds, the application ends, or 20 s pass; the
    // last result is kept for the message below, and stays at -1 if no try was made.
    while (std::chrono::steady_clock::now() < deadline && !application.waitFor(0ms)) {
        status = runChildCommand({executable.string(), "status"}, environment, root.string(), 20s);
        if (status.status == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(status.status, 0) << status.standardError << application.result().standardError;
    EXPECT_EQ(status.standardOutput, "No projects are open in Ploverkit.\n");

    // maps is read while the application still runs. Each mapped file's line ends with its path,
    // so appending "\n" below matches the whole path rather than the start of a longer one.
    const std::string maps = fileText("/proc/" + std::to_string(application.pid()) + "/maps");
    fs::path library;
    // The library's folder under the prefix is found by searching rather than assumed; if several
    // files match, the last one visited is used.
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.path().filename() == "libploverkit_app.so")
            library = entry.path();
    ASSERT_FALSE(library.empty()) << "no application library was installed";
    EXPECT_NE(maps.find(library.string() + "\n"), std::string::npos) << library;
    // The copy in <build>/bin must not be mapped, so an installed executable that still reached
    // the build's library fails here.
    EXPECT_EQ(maps.find(buildFolder.string() + "/bin/libploverkit_app.so"), std::string::npos)
        << "the library of the build was loaded";

    // Status 0 afterwards means the application handled SIGTERM and exited normally; a death by
    // signal would give -1.
    application.signalGroup(SIGTERM);
    ASSERT_TRUE(application.waitFor(20s));
    EXPECT_EQ(application.result().status, 0);
}

// Swaps the installed library for one of another version and expects the installed executable to
// refuse it with status 1 and a set message. A second run must then wait for the right library and
// use it once it is renamed into place.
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
    // The right library is kept outside the prefix so that it can be put back later with one
    // rename.
    const fs::path ownVersion = root / "own-version.so";
    fs::copy_file(library, ownVersion);
    // overwrite_existing is needed because the library's own file is still in place.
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
    // The apostrophe is the typographic one, so the bytes of the message must match it exactly.
    EXPECT_EQ(started.standardError, "Ploverkit couldn’t start its window: its application "
                                     "library is of another version.\n");

    // The library of its own version arriving a moment later, as the update's second rename
    // brings it, is waited for.
    ChildCommand application({(prefix / "bin/ploverkit").string()}, environment, root.string());
    ASSERT_TRUE(application.isStarted());
    // It has met the other version and waits between its looks for the library.
    const auto waiting = [&] { return isAsleep(application.pid()); };
    const auto sleepDeadline = std::chrono::steady_clock::now() + 60s;
    while (!waiting() && !application.waitFor(0ms) &&
           std::chrono::steady_clock::now() < sleepDeadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting()) << application.result().standardError;
    // The rename replaces the other-version file in one step, so the process never finds a
    // half-copied library.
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
    // EXPECT rather than ASSERT, so the SIGTERM below still stops the application when status
    // never succeeded.
    EXPECT_EQ(status.status, 0) << application.result().standardError;
    application.signalGroup(SIGTERM);
    ASSERT_TRUE(application.waitFor(20s));
    EXPECT_EQ(application.result().status, 0);
}

// Installed under a prefix other than the one the build was configured with (as
// `cmake --install build --prefix ~/.local` after `make run` configured /usr/local), the
// project menu's AGENTS.md names the executable that wrote it, and its command lines work.
TEST(InstalledLayout, AgentsFileNamesTheInstalledExecutableAndItsCommandsWork) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path root = fs::canonical(folder.path());
    const fs::path prefix = root / "elsewhere";
    const fs::path buildFolder = fs::path(kExecutable).parent_path().parent_path();
    const auto installed = runChildCommand(
        {"/usr/bin/env", "cmake", "--install", buildFolder.string(), "--prefix", prefix.string()},
        currentEnvironment(), root.string(), 60s);
    ASSERT_EQ(installed.status, 0) << installed.standardOutput << installed.standardError;
    const std::string executable = (prefix / "bin/ploverkit").string();
    // If the installed path equalled installedExecutablePath(), a file naming it would prove
    // nothing.
    ASSERT_NE(executable, ploverkit::installedExecutablePath());

    // The harness drives the installed executable instead of the built one.
    AppUnderTest app(executable);
    ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
    const std::string project =
        app.makeProject("shop", R"({"scripts": {"hello": "echo hello from shop"}})");
    auto opening = app.start({"open"}, project);
    ASSERT_TRUE(app.answerOpenQuestion("Return"));
    ASSERT_TRUE(opening->waitFor(60s));
    ASSERT_EQ(opening->result().status, 0) << opening->result().standardError;
    ASSERT_TRUE(app.waitForMainWindow(true, 30s));
    const auto window = app.mainWindow();
    ASSERT_TRUE(window);

    // The project's menu hangs from its name, centred in the header under the menu bar; its
    // last item is "Create AGENTS.md with Ploverkit". A click before the header is laid out
    // opens nothing and is made again.
    bool menuShown = false;
    // Up to five clicks, each followed by a wait of up to 30 s for a menu. x is half the window
    // width (400 in an 800-wide window), and y 45 falls in the header.
    for (int attempt = 0; attempt < 5 && !menuShown; ++attempt) {
        const auto [width, height] = app.windowSize(*window);
        app.clickIn(*window, width / 2, 45);
        menuShown = app.waitForMenu(30s);
    }
    ASSERT_TRUE(menuShown) << "the project menu did not open";
    // Up then Return is relied on to choose the last item; success is judged only by the file
    // appearing.
    app.pressKeys("Up");
    app.pressKeys("Return");
    const fs::path agentsFile = fs::path(project) / "AGENTS.md";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(agentsFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(agentsFile)) << "the menu item was not chosen";
    const std::string text = fileText(agentsFile);
    EXPECT_EQ(text.find("/usr/local/bin/ploverkit"), std::string::npos) << text;

    // Each command line as an agent runs it: the text between the backticks, by a shell in
    // the project folder, with the application's socket.
    const std::vector<std::string> environment = {
        "HOME=" + app.root() + "/home", "PATH=/usr/bin:/bin",
        "PLOVERKIT_AGENT_SOCKET=" + app.socketPath(), "LC_ALL=C.UTF-8"};
    // Finds a list item "- `<executable> <words>" and returns the text between its backticks, with
    // at + 3 skipping "- `". For example, "- `/p/bin/ploverkit status`" gives "/p/bin/ploverkit
    // status", and a missing item gives an empty string.
    const auto commandLine = [&](const std::string& words) {
        const std::string start = "- `" + executable + " " + words;
        const auto at = text.find(start);
        if (at == std::string::npos)
            return std::string();
        return text.substr(at + 3, text.find('`', at + 3) - at - 3);
    };
    const std::string status = commandLine("status");
    ASSERT_EQ(status, executable + " status") << text;
    // The line goes through /bin/sh -c as an agent would run it, so any quoting the file uses must
    // be valid shell.
    const auto listed = runChildCommand({"/bin/sh", "-c", status}, environment, project, 60s);
    EXPECT_EQ(listed.status, 0) << listed.standardError;
    // Only the first output line is compared: the name, the path, npm and that the project is in
    // front.
    EXPECT_EQ(listed.standardOutput.substr(0, listed.standardOutput.find('\n')),
              "shop — " + project + " (npm, in front)");

    const std::string run = commandLine("run dev");
    ASSERT_FALSE(run.empty()) << text;
    std::string runHello = run;
    // " dev " with its spaces is five characters and is replaced by " hello ", because this
    // project has no dev script; the file's own command line then runs the script it does have.
    runHello.replace(runHello.find(" dev "), 5, " hello ");
    const auto ran = runChildCommand({"/bin/sh", "-c", runHello}, environment, project, 60s);
    EXPECT_EQ(ran.status, 0) << ran.standardError;
    // The run's first line names the script and the project and says how the run ended.
    EXPECT_EQ(ran.standardOutput.substr(0, ran.standardOutput.find('\n')),
              "hello in shop: finished successfully")
        << ran.standardOutput;
}
