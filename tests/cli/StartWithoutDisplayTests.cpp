// The application started where there is no display to show it on, as from an agent's MCP
// server whose environment holds little more than HOME and PATH.
#include "ChildCommand.h"
#include "support/FakeAgentServer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

const std::string kNoDisplay = "Ploverkit couldn’t start: there’s no display for its window "
                               "(neither DISPLAY nor WAYLAND_DISPLAY is set).\n";

} // namespace

TEST(StartWithoutDisplay, TheCommandLineStopsWaitingAtOnceAndSaysWhy) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string project = folder.path() + "/shop";
    std::filesystem::create_directories(project);
    std::filesystem::create_directories(folder.path() + "/home");
    std::ofstream(project + "/package.json") << R"({"scripts": {"dev": "echo dev"}})";
    const std::vector<std::string> environment = {
        "HOME=" + folder.path() + "/home",
        "PATH=/usr/bin:/bin",
        "PLOVERKIT_AGENT_SOCKET=" + folder.path() + "/agent.sock",
    };

    // The application itself says why in one line and ends.
    const auto application = runChildCommand({kExecutable}, environment, project, 60s);
    EXPECT_EQ(application.status, 1);
    EXPECT_EQ(application.standardError, kNoDisplay);

    // The command that started it notices that at once, where it used to wait 20 s for
    // the socket, and its answer is that reason alone: "Running a script starts it." would
    // be untrue just after a run failed to.
    const auto started = std::chrono::steady_clock::now();
    const auto run = runChildCommand({kExecutable, "run", "dev"}, environment, project, 60s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, kNoDisplay);
    EXPECT_LT(took, 10s);
}
