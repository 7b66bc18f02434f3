// The menus' shortcuts pressed on the real application's window under an X server: the tab
// commands, running and stopping the selected script, and closing a tab.
#include "AppUnderTest.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace ploverkit::test;
using namespace std::chrono_literals;

namespace {

// `serve` prints and then sleeps 60 s, so a run stays running long enough to be seen and then
// stopped.
std::string packageJson(const std::string& name) {
    return R"({"name": ")" + name + R"(", "scripts": {"serve": "echo up; sleep 60"}})";
}

class MenuKeysEndToEnd : public ::testing::Test {
protected:
    // Opens alpha and then beta with the `open` command, pressing Return for each window's open
    // question. A failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(app.isReady()) << "Xvfb did not start";
        for (const char* name : {"alpha", "beta"}) {
            folders.push_back(app.makeProject(name, packageJson(name)));
            auto command = app.start({"open"}, folders.back());
            ASSERT_TRUE(app.answerOpenQuestion("Return"));
            ASSERT_TRUE(command->waitFor(60s));
            ASSERT_EQ(command->result().status, 0) << command->result().standardError;
        }
        ASSERT_TRUE(app.waitForMainWindow(true, 30s));
        const auto found = app.mainWindow();
        ASSERT_TRUE(found);
        window = *found;
    }

    // Runs the `status` command from the first project's folder.
    std::string status() const { return app.run({"status"}, folders.front()).standardOutput; }
    // The name of the project in front, from `status`.
    std::string frontProject() const {
        // Takes the line that holds ", in front)" and returns the text before " — ". For "alpha —
        // /tmp/p/alpha (npm, in front)" that is "alpha". With no front project it returns "".
        const std::string text = status();
        const auto tag = text.find(", in front)");
        if (tag == std::string::npos)
            return {};
        const auto lineStart = text.rfind('\n', tag);
        const auto start = lineStart == std::string::npos ? 0 : lineStart + 1;
        return text.substr(start, text.find(" — ", start) - start);
    }
    // Waits until `check` holds for the status, up to 20 s.
    bool waitFor(const std::function<bool()>& check) const {
        // Polls every 100 ms, and each check runs the `status` command again.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (check())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool frontIs(const std::string& name) const {
        return waitFor([&] { return frontProject() == name; });
    }
    bool statusHas(const std::string& text) const {
        return waitFor([&] { return status().find(text) != std::string::npos; });
    }

    AppUnderTest app;
    std::vector<std::string> folders;
    std::string window;
};

} // namespace

TEST_F(MenuKeysEndToEnd, TabRunStopAndCloseShortcuts) {
    // An agent's open leaves the first project in front.
    ASSERT_TRUE(frontIs("alpha")) << status();
    // Tabs follow opening order: alpha first, then beta.
    app.typeKeys(window, "ctrl+Tab");
    EXPECT_TRUE(frontIs("beta")) << "Ctrl+Tab";
    app.typeKeys(window, "ctrl+Tab");
    EXPECT_TRUE(frontIs("alpha")) << "Ctrl+Tab on the last tab did not wrap to the first";
    app.typeKeys(window, "ctrl+shift+Tab");
    EXPECT_TRUE(frontIs("beta")) << "Ctrl+Shift+Tab";
    app.typeKeys(window, "ctrl+1");
    EXPECT_TRUE(frontIs("alpha")) << "Ctrl+1";

    app.typeKeys(window, "ctrl+r");
    // Ctrl+R runs the selected script of the front project, alpha. Its status line shows the
    // script indented under the project.
    EXPECT_TRUE(statusHas("alpha — " + folders[0] + " (npm, in front)\n  serve  running\n"))
        << status();
    app.typeKeys(window, "ctrl+period");
    EXPECT_TRUE(statusHas("alpha — " + folders[0] + " (npm, in front)\n  serve  stopped\n"))
        << status();

    // Ctrl+W closes the front tab, alpha, and beta must remain.
    app.typeKeys(window, "ctrl+w");
    EXPECT_TRUE(waitFor([&] { return status().find("alpha — ") == std::string::npos; }))
        << status();
    EXPECT_NE(status().find("beta — "), std::string::npos);
}
