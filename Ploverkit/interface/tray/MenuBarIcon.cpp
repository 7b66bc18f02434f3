#include "Ploverkit/interface/tray/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ploverkit {

namespace {

// The drawing is given with y growing upward from the bottom-left corner; Qt's y grows
// downward, so every y is mirrored in the 18-point square.
constexpr qreal kSide = 18.0;
QPointF point(qreal x, qreal y) {
    return {x, kSide - y};
}

QPixmap paintIcon(int scale) {
    QPixmap pixmap(static_cast<int>(kSide) * scale, static_cast<int>(kSide) * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // Tray panels are mostly dark; the shape, not the colour, is what identifies it.
    const QColor ink(Qt::white);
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

const QIcon& menuBarIcon() {
    static const QIcon icon = [] {
        QIcon result;
        result.addPixmap(paintIcon(1));
        result.addPixmap(paintIcon(2));
        return result;
    }();
    return icon;
}

} // namespace ploverkit
