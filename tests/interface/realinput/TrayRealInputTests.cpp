#include "Ploverkit/interface/tray/MainWindowOpener.h"
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarIcon.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "Ploverkit/interface/tray/MenuBarSessionRow.h"
#include "Ploverkit/interface/tray/TrayPanelColor.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/realinput/WindowScreenshot.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cmath>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {
class TrayRealInput : public InterfaceModelTest {};

} // namespace

TEST_F(TrayRealInput, TheIconIsEmbeddedWhileRunsMatterAndItsMonitorDrivesThem) {
    TestTray tray;
    ASSERT_TRUE(tray.isRunning());
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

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
    ASSERT_TRUE(waitUntil([&] { return extra.trayIcon().geometry().isValid(); }));
    EXPECT_TRUE(waitUntil([&] {
        return extra.trayIcon().toolTip() == QStringLiteral("Ploverkit has a failed script");
    })) << extra.trayIcon().toolTip().toStdString();

    MenuBarMonitor& monitor = extra.monitor();
    ASSERT_TRUE(clickUntil([&] { return extra.trayIcon().geometry().center(); },
                           [&] { return monitor.isVisible(); }));
    EXPECT_EQ(monitor.summaryLabel().text(), QStringLiteral("1 running · 1 failed"));
    ASSERT_EQ(monitor.rows().size(), 2);
    // The monitor lies on the screen, by the icon.
    EXPECT_TRUE(monitor.screen()->geometry().contains(monitor.frameGeometry()));
    saveMonitorScreenshot(extra, QStringLiteral("tray-on-x11.png"));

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
    ASSERT_TRUE(clickUntil([&] { return extra.trayIcon().geometry().center(); },
                           [&] { return monitor.isVisible(); }));
    clickAt(centreOf(monitor.openButton()));
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_FALSE(monitor.isVisible());

    // Once nothing is worth watching, the icon leaves the tray.
    web->clearSession(QStringLiteral("fail"));
    EXPECT_TRUE(waitUntil([&] { return !extra.isInserted(); }));
    EXPECT_FALSE(extra.trayIcon().isVisible());
}

namespace {
// WCAG contrast ratio of two colours.
double contrast(const QColor& one, const QColor& other) {
    auto luminance = [](const QColor& color) {
        auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}
} // namespace

namespace {
// The best contrast of the icon's pixels against its panel, as the screen shows them now;
// 0 while the tray has not placed the icon.
double iconContrast(const MenuBarExtra& extra) {
    const QRect place = extra.trayIcon().geometry();
    QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen || place.isEmpty())
        return 0;
    const QImage icon = screenArea(place, screen);
    const QColor background = panelColorIn(icon).value_or(Qt::magenta);
    double best = 1;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            best = std::max(best, contrast(icon.pixelColor(x, y), background));
    return best;
}

// The tray's place on the screen with the icon, four times as large.
void saveTrayScreenshot(const MenuBarExtra& extra, const QString& name) {
    const QRect place = extra.trayIcon().geometry();
    QScreen* screen = QGuiApplication::screenAt(place.center());
    ASSERT_TRUE(screen);
    const QRect around = place.adjusted(-8, -4, 8, 4).intersected(screen->geometry());
    saveScreenshot(screenArea(around, screen)
                       .scaled(around.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation),
                   name);
}
} // namespace

TEST_F(TrayRealInput, TheInkFollowsThePanelWhenTheTrayStartsAgainWithAnotherTint) {
    auto web = open(QStringLiteral("web"));
    start(*web, QStringLiteral("ask")); // goes on until stopped
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    auto tray = std::make_unique<TestTray>(QStringLiteral("0x1c1c1e"));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    MenuBarExtra extra(*model, {});
    ASSERT_TRUE(extra.isInserted());
    ASSERT_TRUE(waitUntil([&] { return extra.iconInk() == QColor(Qt::white); }))
        << extra.iconInk().name().toStdString();
    // Long after the icon went in: the first looks at the panel are over.
    ASSERT_TRUE(waitUntil([&] { return !extra.isWatchingPanel(); }));

    // The tray host starts again, now with a light panel, and embeds the icon anew.
    tray.reset();
    ASSERT_TRUE(waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    tray = std::make_unique<TestTray>(QStringLiteral("0xeeeeee"));
    ASSERT_TRUE(tray->isRunning());
    EXPECT_TRUE(waitUntil([&] { return extra.iconInk() == QColor(0x1C, 0x1C, 0x1E); }))
        << extra.iconInk().name().toStdString();
    double best = 0;
    EXPECT_TRUE(waitUntil([&] { return (best = iconContrast(extra)) >= 4.5; }))
        << "the best contrast is " << best;
    saveTrayScreenshot(extra, QStringLiteral("tray-ink-after-restart.png"));
}

TEST_F(TrayRealInput, TheIconIsDrawnToSuitALightOrADarkPanel) {
    struct Panel {
        QString tint;
        QColor ink;
        QString screenshot;
    };
    const QList<Panel> panels = {
        // trayer's own default grey, where the white icon could not be seen.
        {QStringLiteral("0xdcdad5"), QColor(0x1C, 0x1C, 0x1E),
         QStringLiteral("tray-light-panel.png")},
        {QStringLiteral("0x1c1c1e"), QColor(Qt::white), QStringLiteral("tray-dark-panel.png")},
    };
    auto web = open(QStringLiteral("web"));
    start(*web, QStringLiteral("serve"));
    ASSERT_TRUE(waitUntil([&] { return model->hasActiveSessions(); }));
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.tint.toStdString());
        TestTray tray(panel.tint);
        ASSERT_TRUE(tray.isRunning());
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        MenuBarExtra extra(*model, {});
        ASSERT_TRUE(extra.isInserted());
        ASSERT_TRUE(waitUntil([&] { return extra.isInkFromPanel(); }));
        // A panel still painting itself when first looked at is followed until it shows.
        EXPECT_TRUE(waitUntil([&] { return extra.iconInk() == panel.ink; }))
            << extra.iconInk().name().toStdString();

        // What a person sees: the icon stands out from the panel, once the tray has placed
        // and painted it.
        QRect place;
        QScreen* screen = nullptr;
        double best = 1;
        EXPECT_TRUE(waitUntil([&] {
            place = extra.trayIcon().geometry();
            screen = QGuiApplication::screenAt(place.center());
            if (!screen || place.isEmpty())
                return false;
            const QImage icon = screenArea(place, screen);
            const QColor background = panelColorIn(icon).value_or(Qt::magenta);
            best = 1;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    best = std::max(best, contrast(icon.pixelColor(x, y), background));
            return best >= 4.5;
        })) << "the best contrast is "
            << best;
        ASSERT_TRUE(screen);
        const QRect around = place.adjusted(-8, -4, 8, 4).intersected(screen->geometry());
        QImage shot = screenArea(around, screen)
                          .scaled(around.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation);
        saveScreenshot(shot, panel.screenshot);
    }
}
