// The tray's monitor on a small screen (1024 × 600) with a window manager and a tray along
// the top, driven by real input: a list longer than the screen scrolls inside the monitor,
// which stays on the screen below the icon with its summary and its buttons in view.
#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/realinput/WindowScreenshot.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class SmallScreenTray : public InterfaceModelTest {
protected:
    // Whether all of `widget` lies inside `area` (global coordinates).
    static bool liesIn(const QWidget& widget, const QRect& area) {
        return area.contains(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
    }
    // Whether all of `widget` shows in the monitor's list, not scrolled away.
    static bool showsInList(const MenuBarMonitor& monitor, const QWidget& widget) {
        const QWidget& viewport = *monitor.listArea().viewport();
        return viewport.rect().contains(
            QRect(widget.mapTo(&viewport, QPoint(0, 0)), widget.size()));
    }
};

} // namespace

TEST_F(SmallScreenTray, ALongListScrollsAndTheMonitorKeepsItsButtonsOnTheScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 600));
    TestWindowManager windowManager;
    TestTray tray;
    ASSERT_TRUE(tray.isRunning());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    QWidget mainWindow;
    mainWindow.resize(400, 300);
    MenuBarExtra extra(*model, [&] { openMainWindow(&mainWindow, {}); });
    // Eight projects, each with a run waiting for an answer (it goes on until stopped) and
    // a failed one: sixteen rows and eight titles.
    for (const char* name : {"web", "api", "docs", "admin", "shop", "blog", "mail", "chat"}) {
        auto project = open(QString::fromLatin1(name));
        start(*project, QStringLiteral("ask"));
        start(*project, QStringLiteral("fail"));
    }
    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 16; }));
    ASSERT_TRUE(waitUntil([&] { return monitor.summaryLabel().text() == u"8 running · 8 failed"; }))
        << monitor.summaryLabel().text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return extra.trayIcon().geometry().isValid(); }));
    ASSERT_GT(monitor.naturalHeight(), 600) << "the list fits the screen; it should not";

    ASSERT_TRUE(clickUntil([&] { return extra.trayIcon().geometry().center(); },
                           [&] { return monitor.isVisible(); }));
    const QRect available = monitor.screen()->availableGeometry();
    const QRect icon = extra.trayIcon().geometry();
    // On the screen, below the icon and clear of it, the list scrolling.
    EXPECT_TRUE(available.contains(monitor.frameGeometry()))
        << monitor.frameGeometry().y() << " + " << monitor.frameGeometry().height();
    EXPECT_GT(monitor.frameGeometry().top(), icon.bottom());
    EXPECT_GT(monitor.listArea().verticalScrollBar()->maximum(), 0);
    for (const QWidget* shown : std::initializer_list<const QWidget*>{
             &monitor.summaryLabel(), &monitor.openButton(), &monitor.stopAllButton()})
        EXPECT_TRUE(shown->isVisible() && liesIn(*shown, available))
            << shown->objectName().toStdString();
    saveMonitorScreenshot(extra, QStringLiteral("tray-small-screen.png"));

    // The wheel brings the last row into view.
    MenuBarSessionRow* last = monitor.rows().back();
    EXPECT_FALSE(showsInList(monitor, *last));
    pointerTo(centreOf(monitor.listArea()));
    EXPECT_TRUE(waitUntil([&] {
        if (showsInList(monitor, *last))
            return true;
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        return false;
    }));
    saveMonitorScreenshot(extra, QStringLiteral("tray-small-screen-scrolled.png"));

    // "Stop All" leaves the failed runs; the monitor keeps its place and its buttons.
    const int top = monitor.frameGeometry().top();
    clickAt(centreOf(monitor.stopAllButton()));
    ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 8; }));
    EXPECT_FALSE(monitor.stopAllButton().isVisible());
    EXPECT_EQ(monitor.frameGeometry().top(), top);
    EXPECT_TRUE(available.contains(monitor.frameGeometry()));
    EXPECT_TRUE(liesIn(monitor.openButton(), available));
    saveMonitorScreenshot(extra, QStringLiteral("tray-small-screen-stopped.png"));

    // "Open Ploverkit" brings the main window and closes the monitor.
    clickAt(centreOf(monitor.openButton()));
    EXPECT_TRUE(waitUntil([&] { return mainWindow.isVisible(); }));
    EXPECT_FALSE(monitor.isVisible());
}
