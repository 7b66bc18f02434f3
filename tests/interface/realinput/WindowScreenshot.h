#pragma once

// Pictures of real windows, taken as a person would see them.
#include "Ploverkit/interface/tray/MenuBarExtra.h"
#include "Ploverkit/interface/tray/MenuBarMonitor.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/support/AnimationsSettled.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QString>
#include <QWidget>

namespace ploverkit::test {

// Saves `window` with its frame and the menus open over it, as the screen shows them once
// its fades (hover fills, focus rings) have come to rest: what is painted by then reaches
// the X server before the grab reads it back, so the picture shows the state the test
// checked rather than a frame halfway through a fade.
inline void saveWindowScreenshot(const QWidget& window, const QString& name) {
    EXPECT_TRUE(waitUntil([&] { return animationsSettled(window); }));
    QApplication::processEvents();
    QRect shown = window.frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(top) && top->isVisible())
            shown = shown.united(top->geometry());
    saveScreenshot(screenArea(shown.adjusted(-4, -4, 4, 4)), name);
}

// Saves the tray's monitor with the icon it opened from, once its fades have come to rest.
inline void saveMonitorScreenshot(const MenuBarExtra& extra, const QString& name) {
    const MenuBarMonitor& monitor = extra.monitor();
    EXPECT_TRUE(waitUntil([&] { return animationsSettled(monitor); }));
    QApplication::processEvents();
    QScreen& screen = *monitor.screen();
    const QRect around = monitor.frameGeometry()
                             .united(extra.trayIcon().geometry())
                             .adjusted(-20, -10, 20, 20)
                             .intersected(screen.geometry());
    saveScreenshot(screenArea(around, &screen), name);
}

} // namespace ploverkit::test
