// Script rows over real runs: the status dot, the run control and the context menu in each
// state a run goes through, and a project without a package manager.
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptStatusIndicator.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// The menu's items top to bottom, a divider as "-", a disabled item in brackets.
QStringList menuItems(QMenu& menu) {
    // A disabled Run comes out as "[Run]", so one comparison checks the items' order, dividers and
    // enabled state at once.
    QStringList items;
    for (QAction* action : menu.actions())
        items.append(action->isSeparator() ? QStringLiteral("-")
                     : action->isEnabled() ? action->text()
                                           : u'[' + action->text() + u']');
    return items;
}

class ScriptRowTest : public SidebarTest {
protected:
    // The idle command holds markup characters so its tooltip can be checked to show them as plain
    // text.
    ScriptRowTest()
        : SidebarTest(packageJson({{"idle", "idle-command --flag <b>x</b> & <img src=y>"},
                                   {"serve", "serve"},
                                   {"ask", "ask"},
                                   {"fail2", "fail2"},
                                   {"ok", "ok"},
                                   {"stopme", "stopme"}})) {}

    // Dereferences without a check; the sidebar returns null for a hidden or removed script.
    ScriptRow& row(const QString& name) { return *sidebar->row(name); }
};

TEST_F(ScriptRowTest, EachRunStateShowsItsDotControlAndMenu) {
    start(QStringLiteral("serve"));
    start(QStringLiteral("ask"));
    start(QStringLiteral("fail2"));
    start(QStringLiteral("ok"));
    start(QStringLiteral("stopme"));
    // stopme is stopped only once it is running, so its run ends as Stopped rather than by its own
    // exit.
    ASSERT_TRUE(waitForStatus(QStringLiteral("stopme"), RunStatus::running()));
    workspace->session(QStringLiteral("stopme"))->stopRun();
    ASSERT_TRUE(waitForStatus(QStringLiteral("serve"), RunStatus::running()));
    ASSERT_TRUE(waitForStatus(QStringLiteral("fail2"), RunStatus::failed(2)));
    ASSERT_TRUE(waitForStatus(QStringLiteral("ok"), RunStatus::succeeded()));
    ASSERT_TRUE(waitForStatus(QStringLiteral("stopme"), RunStatus::stopped()));
    // ask stays active but waiting for input, the state that turns the dot amber.
    ASSERT_TRUE(
        waitUntil([&] { return workspace->session(QStringLiteral("ask"))->isWaitingForInput(); }));

    using namespace sidebarstyle;
    struct Expected {
        const char* script;
        std::optional<QColor> dot;
        const char* tooltip;
        const char* symbol;
        QStringList menu;
    };
    // Active runs (serve, ask) offer Stop with a stop symbol; ended runs offer Run, plus Clear
    // Failure after a failure or Clear Run after success or a stop. A script never run has no dot
    // colour.
    const Expected cases[] = {
        {"idle", std::nullopt, "Not Run", "play.fill", {"Run", "-", "Hide Script"}},
        {"serve", systemGreen(), "Running", "stop.fill", {"Stop", "-", "Hide Script"}},
        {"ask", accentAmber(), "Needs Input", "stop.fill", {"Stop", "-", "Hide Script"}},
        {"fail2",
         systemRed(),
         "Failed (2)",
         "play.fill",
         {"Run", "-", "Clear Failure", "-", "Hide Script"}},
        {"ok", accentBlue(), "Done", "play.fill", {"Run", "-", "Clear Run", "-", "Hide Script"}},
        {"stopme",
         textTertiary(),
         "Stopped",
         "play.fill",
         {"Run", "-", "Clear Run", "-", "Hide Script"}},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.script);
        ScriptRow& shown = row(QString::fromUtf8(expected.script));
        const ScriptStatusIndicator& dot = shown.statusIndicator();
        EXPECT_EQ(ScriptStatusIndicator::color(dot.status(), dot.isWaitingForInput()),
                  expected.dot);
        EXPECT_EQ(dot.toolTip(), QString::fromUtf8(expected.tooltip));
        EXPECT_EQ(shown.control().symbol(), QString::fromUtf8(expected.symbol));
        // The control is red only while it shows the stop symbol, and textSecondary otherwise.
        EXPECT_EQ(shown.control().color(),
                  shown.control().symbol() == u"stop.fill" ? systemRed() : textSecondary());
        // Every script here can be run or stopped, so the control is enabled in each state.
        EXPECT_TRUE(shown.control().isEnabled());
        EXPECT_EQ(menuItems(*shown.contextMenu()), expected.menu);
    }
    // The command as written, never read as markup.
    EXPECT_EQ(shownToolTip(row(QStringLiteral("idle"))),
              QStringLiteral("idle-command --flag <b>x</b> & <img src=y>"));
}

TEST_F(ScriptRowTest, StatusTextsCoverStartingStoppingAndAFailedStart) {
    // Static texts for states the runs above never settle in, and a negative failure code shown as
    // written.
    EXPECT_EQ(ScriptStatusIndicator::helpText(RunStatus::starting(), false), u"Starting");
    EXPECT_EQ(ScriptStatusIndicator::helpText(RunStatus::stopping(), false), u"Stopping");
    EXPECT_EQ(ScriptStatusIndicator::helpText(RunStatus::failed(-1), false), u"Failed (-1)");
    // Waiting for input turns the dot amber even over a failed status, while stopping keeps the
    // running green.
    EXPECT_EQ(ScriptStatusIndicator::color(RunStatus::failed(1), true),
              sidebarstyle::accentAmber());
    EXPECT_EQ(ScriptStatusIndicator::color(RunStatus::stopping(), false),
              sidebarstyle::systemGreen());
}

TEST_F(ScriptRowTest, MenuItemsRunTheirActions) {
    start(QStringLiteral("fail2"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("fail2"), RunStatus::failed(2)));

    // Clear Failure forgets the run; the row goes back to its run-less form.
    auto menu = row(QStringLiteral("fail2")).contextMenu();
    // Index 2 is Clear Failure in a failed run's menu: Run, divider, Clear Failure.
    menu->actions().at(2)->trigger();
    // Clearing drops the session, so the row reads Not Run again.
    EXPECT_EQ(workspace->session(QStringLiteral("fail2")), nullptr);
    EXPECT_EQ(row(QStringLiteral("fail2")).statusIndicator().toolTip(), QStringLiteral("Not Run"));

    // Run selects the script, then starts it.
    row(QStringLiteral("serve")).contextMenu()->actions().at(0)->trigger();
    // Run from the menu makes the script the selected one before its run starts.
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("serve"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("serve"), RunStatus::running()));
    EXPECT_EQ(row(QStringLiteral("serve")).statusIndicator().toolTip(), QStringLiteral("Running"));

    // Hide Script hides it; its row goes on a later turn, the menu's action keeps working.
    menu = row(QStringLiteral("idle")).contextMenu();
    // Hide Script is the last item in every menu checked above.
    menu->actions().last()->trigger();
    EXPECT_TRUE(workspace->hiddenScriptIDs().contains(QStringLiteral("idle")));
    EXPECT_EQ(sidebar->row(QStringLiteral("idle")), nullptr);
}

TEST_F(ScriptRowTest, StopInAMenuStillStopsARunWhoseScriptLeftPackageJson) {
    const auto serve = start(QStringLiteral("serve"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("serve"), RunStatus::running()));
    const auto menu = row(QStringLiteral("serve")).contextMenu();
    ASSERT_EQ(menu->actions().at(0)->text(), QStringLiteral("Stop"));

    // Rewriting package.json without serve removes its row while its run goes on; the menu taken
    // earlier is still held.
    replaceFile(folder + QStringLiteral("/package.json"), packageJson({{"idle", "idle"}}));
    ASSERT_TRUE(waitUntil([&] { return sidebar->row(QStringLiteral("serve")) == nullptr; }));
    menu->actions().at(0)->trigger();
    // Stop from the orphaned menu reaches the run even though no row shows it.
    ASSERT_TRUE(waitUntil([&] { return !serve->status().isActive(); }));
    EXPECT_EQ(serve->status(), RunStatus::stopped()); // not its own end, a minute later

    // Once it has stopped, the same item starts nothing: the script is gone.
    menu->actions().at(0)->trigger();
    // The menu's Run finds no script, so it leaves the same stopped session in place and reports
    // no error.
    EXPECT_EQ(workspace->session(QStringLiteral("serve")), serve);
    EXPECT_FALSE(serve->status().isActive());
    EXPECT_FALSE(workspace->errorMessage().has_value());
}

TEST_F(ScriptRowTest, AMenuThatOutlivesItsSidebarStillSelectsAndRuns) {
    // The menu pops up without a parent; the sidebar may go (its project's view closed)
    // while it is open.
    ASSERT_NE(workspace->selectedScriptID(), QStringLiteral("serve"));
    const auto menu = row(QStringLiteral("serve")).contextMenu();
    // Destroying the sidebar before triggering shows the menu's action works without it.
    sidebar.reset();
    menu->actions().at(0)->trigger();
    EXPECT_EQ(workspace->selectedScriptID(), QStringLiteral("serve"));
    ASSERT_TRUE(workspace->session(QStringLiteral("serve")));
    EXPECT_TRUE(workspace->session(QStringLiteral("serve"))->status().isActive());
}

// The packageManager field names deno, which leaves the project without a manager the rows can run
// scripts with.
class NoManagerRowTest : public SidebarTest {
protected:
    NoManagerRowTest()
        : SidebarTest(packageJson({{"serve", "serve"}, {"lint", "lint"}},
                                  "\"packageManager\": \"deno@1.0.0\", ")) {}
};

TEST_F(NoManagerRowTest, PlayIsDisabledButAnActiveRunCanStillBeStopped) {
    ScriptRow& lint = *sidebar->row(QStringLiteral("lint"));
    // Without a manager neither the control nor the menu's first item can start the script.
    EXPECT_FALSE(lint.canRun());
    EXPECT_FALSE(lint.control().isEnabled());
    EXPECT_EQ(lint.contextMenu()->actions().at(0)->isEnabled(), false);
    QTest::mouseClick(&lint.control(), Qt::LeftButton);
    // Clicking the disabled control starts nothing.
    EXPECT_EQ(workspace->session(QStringLiteral("lint")), nullptr);

    // A run started while a manager was chosen stays stoppable once the choice is gone.
    workspace->setManagerOverride(PackageManager::npm);
    EXPECT_TRUE(lint.control().isEnabled());
    start(QStringLiteral("serve"));
    ASSERT_TRUE(waitForStatus(QStringLiteral("serve"), RunStatus::running()));
    // Clearing the override makes serve unrunnable, yet its control stays enabled as a stop while
    // the run is active.
    workspace->setManagerOverride(std::nullopt);
    ScriptRow& serve = *sidebar->row(QStringLiteral("serve"));
    EXPECT_FALSE(serve.canRun());
    EXPECT_TRUE(serve.control().isEnabled());
    EXPECT_EQ(serve.control().symbol(), QStringLiteral("stop.fill"));
    QTest::mouseClick(&serve.control(), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(QStringLiteral("serve"), RunStatus::stopped()));
    // Once stopped, the control would have to start the run, which it cannot, so it turns
    // disabled.
    EXPECT_FALSE(serve.control().isEnabled());
}

} // namespace

TEST_F(ScriptRowTest, TheDragPreviewLeavesTheDropTargetsOutlineInSight) {
    ScriptRow& dragged = row(QStringLiteral("ok"));
    ScriptRow& target = row(QStringLiteral("serve"));
    ASSERT_EQ(dragged.size(), target.size());
    const QPoint grip = dragged.dragHandle().geometry().center();
    // The preview carries a pixmap and a hot spot, taken from where the grip sits in the dragged
    // row.
    const auto preview = ScriptDragHandle::previewOf(dragged, grip);

    // The target as seen with the preview over it, the pointer at the grip's place.
    auto seen = [&](bool targeted) {
        QMimeData data;
        data.setText(QStringLiteral("ok"));
        if (targeted) {
            QDragEnterEvent enter(grip, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &enter);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(&target, &leave);
        }
        EXPECT_EQ(target.isDropTargeted(), targeted);
        QImage image = target.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Resetting the ratio makes the painter place the preview in the grabbed image's own
        // pixels.
        image.setDevicePixelRatio(1);
        QPainter painter(&image);
        painter.drawPixmap(grip - preview.hotSpot, preview.pixmap);
        painter.end();
        return image;
    };
    const QImage outlined = seen(true);
    const QImage plain = seen(false);
    // Along the outline's four sides, it shows through.
    const int w = target.width();
    const int h = target.height();
    int visible = 0;
    // One point one pixel in from each edge, midway along it. Summed red, green and blue
    // differences above 60 count as the outline showing through the preview, and all four sides
    // must show.
    for (const QPoint point :
         {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)}) {
        const QColor a = outlined.pixelColor(point);
        const QColor b = plain.pixelColor(point);
        const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                               std::abs(a.blue() - b.blue());
        if (difference > 60)
            ++visible;
    }
    EXPECT_EQ(visible, 4);
    // Saved so the drag look can be checked by eye as well.
    QDir().mkpath(QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR));
    outlined.save(
        QStringLiteral(PLOVERKIT_SCREENSHOTS_DIR "/sidebar-drag-preview-over-target.png"));
}
