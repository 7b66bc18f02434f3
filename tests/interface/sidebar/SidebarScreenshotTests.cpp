// Screenshots of the sidebar for a person to judge, written to build/screenshots: headings,
// a running, a failed, a finished and a selected script, the expanded drawer of hidden
// scripts, and the two placeholders. Each picture is taken once what it shows holds.
#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"
#include "Ploverkit/interface/sidebar/HiddenScriptRow.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsToggleBar.h"
#include "Ploverkit/interface/sidebar/NoScriptsView.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"
#include "Ploverkit/interface/sidebar/ScriptStatusIndicator.h"
#include "Ploverkit/interface/sidebar/SidebarIconButton.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QScrollArea>
#include <stdexcept>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Whether a row's grip or hide button is shown (a hidden one lets clicks through).
bool isControlShown(const QWidget& control) {
    return !control.testAttribute(Qt::WA_TransparentForMouseEvents);
}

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

    // The script's row; a missing one ends the test.
    ScriptRow& row(const QString& name) const {
        ScriptRow* found = sidebar->row(name);
        if (!found)
            throw std::runtime_error("no row for " + name.toStdString());
        return *found;
    }

    // Every name fits its row: shortened with "…" where it must, right of the status dot and
    // left of the row's controls.
    void expectNamesFitTheirRows() const {
        for (QWidget* entry : sidebar->listEntries()) {
            auto* shown = qobject_cast<ScriptRow*>(entry);
            if (!shown)
                continue;
            SCOPED_TRACE(shown->script().name.toStdString());
            const ElidedLabel& name = shown->nameLabel();
            const QFontMetrics metrics(name.font());
            EXPECT_LE(metrics.horizontalAdvance(name.shownText()), name.width());
            EXPECT_TRUE(name.shownText() == shown->script().name || name.shownText().endsWith(u'…'))
                << name.shownText().toStdString();
            EXPECT_GT(name.geometry().left(), shown->statusIndicator().geometry().right());
            EXPECT_LT(name.geometry().right(), shown->dragHandle().geometry().left());
            EXPECT_LE(shown->geometry().right(), sidebar->scriptList().viewport()->width());
        }
    }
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
    hover(row(QStringLiteral("lint")));
    ASSERT_TRUE(waitUntilSettled(*sidebar));

    // Under their headings, each run's state on its dot, the selection, and the hovered
    // row's grip and hide button; the two hidden scripts counted in the closed drawer.
    EXPECT_EQ(entryTexts(),
              (QStringList{"DEVELOP", "dev", "watch:styles-and-everything-else-that-changes", "ask",
                           "CHECKS", "test", "lint", "build"}));
    EXPECT_EQ(row(QStringLiteral("dev")).statusIndicator().status(), RunStatus::running());
    EXPECT_TRUE(row(QStringLiteral("ask")).statusIndicator().isWaitingForInput());
    EXPECT_EQ(row(QStringLiteral("test")).statusIndicator().status(), RunStatus::failed(1));
    EXPECT_EQ(row(QStringLiteral("build")).statusIndicator().status(), RunStatus::succeeded());
    EXPECT_EQ(
        ScriptStatusIndicator::color(row(QStringLiteral("lint")).statusIndicator().status(), false),
        std::nullopt);
    for (QWidget* entry : sidebar->listEntries()) {
        if (auto* shown = qobject_cast<ScriptRow*>(entry)) {
            EXPECT_EQ(shown->isSelected(), shown->script().name == QStringLiteral("dev"));
        }
    }
    EXPECT_TRUE(isControlShown(row(QStringLiteral("lint")).dragHandle()));
    EXPECT_TRUE(isControlShown(row(QStringLiteral("lint")).hideButton()));
    EXPECT_FALSE(isControlShown(row(QStringLiteral("test")).hideButton()));
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("6"));
    EXPECT_FALSE(sidebar->drawer().isExpanded());
    EXPECT_EQ(sidebar->drawer().toggleBar().count(), 2);
    EXPECT_FALSE(sidebar->drawer().hiddenList().isVisible());
    expectNamesFitTheirRows();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-runs-and-headings"));

    // The drawer open: the hidden scripts and Show All above its bar.
    unhover(row(QStringLiteral("lint")));
    sidebar->setHiddenExpanded(true);
    ASSERT_TRUE(waitUntilSettled(*sidebar));
    HiddenScriptsDrawer& drawer = sidebar->drawer();
    EXPECT_TRUE(drawer.showsShowAllRow());
    for (const QString& name : {QStringLiteral("preview"), QStringLiteral("clean")}) {
        const HiddenScriptRow* hidden = drawer.row(name);
        EXPECT_TRUE(hidden && hidden->isVisible()) << name.toStdString();
    }
    EXPECT_EQ(drawer.hiddenList().height(), HiddenScriptsDrawer::listHeight(drawer.rowCount()));
    EXPECT_FALSE(isControlShown(row(QStringLiteral("lint")).hideButton()));
    saveScreenshot(*sidebar, QStringLiteral("sidebar-hidden-drawer-expanded"));

    // Narrowest sidebar: long names are cut, nothing overlaps.
    sidebar->resize(220, 620);
    ASSERT_TRUE(waitUntilSettled(*sidebar));
    EXPECT_TRUE(row(QStringLiteral("watch:styles-and-everything-else-that-changes"))
                    .nameLabel()
                    .shownText()
                    .endsWith(u'…'));
    expectNamesFitTheirRows();
    saveScreenshot(*sidebar, QStringLiteral("sidebar-narrowest"));

    // All hidden: the placeholder with its Show All button, every script in the drawer.
    hover(sidebar->header());
    workspace->hideAllScripts();
    ASSERT_TRUE(waitUntilSettled(*sidebar));
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::allHidden);
    EXPECT_TRUE(sidebar->allHiddenView().isVisible());
    EXPECT_TRUE(sidebar->allHiddenView().showAllButton().isVisible());
    EXPECT_FALSE(sidebar->scriptList().isVisible());
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("0"));
    EXPECT_EQ(drawer.toggleBar().count(), 8);
    saveScreenshot(*sidebar, QStringLiteral("sidebar-all-hidden"));
}

class EmptySidebarScreenshotTest : public SidebarTest {
protected:
    EmptySidebarScreenshotTest()
        : SidebarTest("{\"scripts\": {}}") {}
};

TEST_F(EmptySidebarScreenshotTest, NoScripts) {
    sidebar->resize(300, 420);
    ASSERT_TRUE(waitUntilSettled(*sidebar));
    EXPECT_EQ(sidebar->body(), ScriptSidebar::Body::noScripts);
    EXPECT_TRUE(sidebar->noScriptsView().isVisible());
    EXPECT_FALSE(sidebar->scriptList().isVisible());
    EXPECT_FALSE(sidebar->drawer().isVisible());
    EXPECT_EQ(sidebar->header().countLabel().text(), QStringLiteral("0"));
    saveScreenshot(*sidebar, QStringLiteral("sidebar-no-scripts"));
}

} // namespace
