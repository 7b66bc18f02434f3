/*
 * Finds the colour of the panel behind a tray icon by grabbing the screen at the icon's place and
 * averaging the picture's corner pixels. desktopSchemeWindowColor is a separate fallback for
 * callers when no colour can be read.
 */
#include "Ploverkit/interface/tray/TrayPanelColor.h"

#include "Ploverkit/interface/style/DarkScheme.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace ploverkit {

std::optional<QColor> panelColorIn(const QImage& grab) {
    // At least 2 × 2 is needed, so the four corners are four different pixels.
    if (grab.isNull() || grab.width() < 2 || grab.height() < 2)
        return std::nullopt;
    const int right = grab.width() - 1;
    const int bottom = grab.height() - 1;
    double red = 0, green = 0, blue = 0;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QColor pixel = grab.pixelColor(corner);
        red += pixel.redF();
        green += pixel.greenF();
        blue += pixel.blueF();
    }
    // A plain mean of each component: two black and two white corners give a grey of 0.5, 0.5,
    // 0.5.
    return QColor::fromRgbF(float(red / 4), float(green / 4), float(blue / 4));
}

std::optional<QColor> panelColorAround(const QRect& iconGeometry) {
    // An invalid or empty rectangle means the icon has no place yet.
    if (!iconGeometry.isValid() || iconGeometry.isEmpty())
        return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(iconGeometry.center());
    if (!screen)
        return std::nullopt;
    // The root window's pixels: what a person sees there, the panel's tint included.
    const QPoint local = iconGeometry.topLeft() - screen->geometry().topLeft();
    const QPixmap shot =
        screen->grabWindow(0, local.x(), local.y(), iconGeometry.width(), iconGeometry.height());
    // A grab that yields no pixels gives a null image, and so no colour.
    return panelColorIn(shot.toImage());
}

QColor desktopSchemeWindowColor() {
    return desktopPalette().color(QPalette::Window);
}

} // namespace ploverkit
