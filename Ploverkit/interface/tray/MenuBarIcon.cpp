#include "Ploverkit/interface/tray/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace ploverkit {

namespace {

// The drawing is given with y growing upward from the bottom-left corner; Qt's y grows
// downward, so every y is mirrored in the 18-point square.
constexpr qreal kSide = 18.0;
QPointF point(qreal x, qreal y) {
    return {x, kSide - y};
}

QPixmap paintIcon(int scale, const QColor& ink) {
    QPixmap pixmap(static_cast<int>(kSide) * scale, static_cast<int>(kSide) * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPen pen(ink, 1.6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.25, kSide - 1.25 - 15.5, 15.5, 15.5), 3.2, 3.2);
    painter.drawLine(point(2.1, 6.2), point(15.9, 6.2));
    QPainterPath triangle;
    triangle.moveTo(point(6.1, 8.8));
    triangle.lineTo(point(6.1, 14.1));
    triangle.lineTo(point(11.2, 11.45));
    triangle.closeSubpath();
    painter.fillPath(triangle, ink);
    return pixmap;
}

} // namespace

QIcon menuBarIcon(const QColor& ink) {
    QIcon icon;
    icon.addPixmap(paintIcon(1, ink));
    icon.addPixmap(paintIcon(2, ink));
    return icon;
}

QColor menuBarInkFor(const QColor& background) {
    // Relative luminance in sRGB; above 0.2 dark ink has the higher contrast, below it white.
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = background.toRgb();
    const double luminance =
        0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    return luminance > 0.2 ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white);
}

} // namespace ploverkit
