#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {
class TrayRealInput : public InterfaceModelTest {};

QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}
} // namespace

TEST_F(TrayRealInput, TheIconIsEmbeddedWhileRunsMatterAndItsMonitorDrivesThem) {
    if (!hasDisplay())
        GTEST_SKIP() << "no X server";
    TestTray tray;
    ASSERT_TRUE(tray.isRunning());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ploverkit"));
    window.resize(400, 300);
    ASSERT_TRUE(showAt(window, {300, 300}));
    window.close(); // closing hides: the application lives on in the tray
    MenuBarExtra extra(*model, [&] { openMainWindow(&window, {}); });
    EXPECT_FALSE(extra.isInserted());

    auto web = open(QStringLiteral("web"));
    start(*web, QStringLiteral("serve"));
    start(*web, QStringLiteral("fail"));
    ASSERT_TRUE(
        waitUntil([&] { return model->hasFailedSessions() && model->hasActiveSessions(); }));
    // The icon follows the model's deferred change, a turn or more of the event loop later.
    ASSERT_TRUE(waitUntil([&] { return extra.isInserted(); }));
    // Really embedded: the tray gave the icon a place on the screen.
    ASSERT_TRUE(waitUntil([&] { return extra.trayIcon().geometry().isValid(); }, 20000));
    EXPECT_TRUE(waitUntil([&] {
        return extra.trayIcon().toolTip() == QStringLiteral("Ploverkit has a failed script");
    })) << extra.trayIcon().toolTip().toStdString();

    clickAt(extra.trayIcon().geometry().center());
    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(waitUntil([&] { return monitor.isVisible(); }));
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("1 running · 1 failed"));
    ASSERT_EQ(monitor.rows().size(), 2);
    // The monitor lies on the screen, by the icon.
    EXPECT_TRUE(monitor.screen()->geometry().contains(monitor.frameGeometry()));
    spinFor(200);
    const QRect around = monitor.frameGeometry()
                             .united(extra.trayIcon().geometry())
                             .adjusted(-20, -10, 20, 20)
                             .intersected(monitor.screen()->geometry());
    saveScreenshot(monitor.screen()
                       ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                       .toImage(),
                   QStringLiteral("tray-on-x11.png"));

    clickAt(centreOf(monitor.stopAllButton()));
    ASSERT_TRUE(waitUntil([&] { return !model->hasActiveSessions(); }));
    ASSERT_TRUE(waitUntil([&] { return monitor.rows().size() == 1; }));
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("0 running · 1 failed"));
    EXPECT_TRUE(extra.isInserted()); // the failed run still matters

    // Escape closes the monitor, like a menu.
    ASSERT_TRUE(monitor.isVisible());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !monitor.isVisible(); }));

    // "Open Ploverkit" brings the closed main window back.
    clickAt(extra.trayIcon().geometry().center());
    ASSERT_TRUE(waitUntil([&] { return monitor.isVisible(); }));
    clickAt(centreOf(monitor.openButton()));
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_FALSE(monitor.isVisible());

    // Once nothing is worth watching, the icon leaves the tray.
    web->clearSession(QStringLiteral("fail"));
    EXPECT_TRUE(waitUntil([&] { return !extra.isInserted(); }));
    EXPECT_FALSE(extra.trayIcon().isVisible());
}
