// Screenshots of the sidebar for a person to judge, written to build/screenshots: headings,
// a running, a failed, a finished and a selected script, the expanded drawer of hidden
// scripts, and the two placeholders.
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QFileInfo>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class SidebarScreenshotTest : public SidebarTest {
protected:
    SidebarScreenshotTest()
        : SidebarTest(
              packageJson({{":::Develop", ""},
                           {"dev", "vite --port 5173"},
                           {"watch:styles-and-everything-else-that-changes", "tailwindcss --watch"},
                           {"ask", "node scripts/ask.js"},
                           {"::: Checks --", ""},
                           {"test", "vitest run"},
                           {"lint", "eslint ."},
                           {"build", "vite build"},
                           {"preview", "vite preview"},
                           {"clean", "rm -rf dist"}})) {}

    // Lets every fade finish before the picture is taken.
    void settle() { spinFor(400); }
};

TEST_F(SidebarScreenshotTest, SidebarWithHeadingsRunsAndHiddenScripts) {
    start(QStringLiteral("dev"));
    start(QStringLiteral("ask"));
    start(QStringLiteral("test"));
    start(QStringLiteral("build"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("dev"), RunStatus::running()));
    ASSERT_TRUE(waitForStatus(QStringLiteral("test"), RunStatus::failed(1)));
    ASSERT_TRUE(waitForStatus(QStringLiteral("build"), RunStatus::succeeded()));
    ASSERT_TRUE(
        waitUntil([&] { return workspace->session(QStringLiteral("ask"))->isWaitingForInput(); }));
    workspace->setSelectedScriptID(QStringLiteral("dev"));
    workspace->hideScript(QStringLiteral("preview"));
    workspace->hideScript(QStringLiteral("clean"));
    sidebar->resize(300, 620);
    hover(*sidebar->row(QStringLiteral("lint")));
    settle();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-runs-and-headings"));

    unhover(*sidebar->row(QStringLiteral("lint")));
    sidebar->setHiddenExpanded(true);
    settle();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-hidden-drawer-expanded"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR) +
                                  QStringLiteral("/sidebar-hidden-drawer-expanded.png")));

    // Narrowest sidebar: long names are cut, nothing overlaps.
    sidebar->resize(220, 620);
    settle();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-narrowest"));

    hover(sidebar->header());
    workspace->hideAllScripts();
    settle();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-all-hidden"));
}

class EmptySidebarScreenshotTest : public SidebarTest {
protected:
    EmptySidebarScreenshotTest()
        : SidebarTest("{\"scripts\": {}}") {}
};

TEST_F(EmptySidebarScreenshotTest, NoScripts) {
    sidebar->resize(300, 420);
    spinFor(100);
    saveScreenshot(*sidebar, QStringLiteral("sidebar-no-scripts"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR) +
                                  QStringLiteral("/sidebar-no-scripts.png")));
}

} // namespace
