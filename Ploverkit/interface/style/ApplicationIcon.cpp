/*
 * Paints the application icon in code at several sizes and gathers them into one QIcon. It is
 * built once, on the first call. paintIcon draws each size on a 128-unit square scaled to the
 * requested side.
 */
#include "Ploverkit/interface/style/ApplicationIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ploverkit {

namespace {

// Drawn on a 128-unit square, like the SVG.
QPixmap paintIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At side 16 the scale is 0.125, so the frame's 8-unit pen is 1 pixel wide.
    painter.scale(side / 128.0, side / 128.0);

    const QColor orange(0xFF, 0x9F, 0x0A);
    painter.setPen(QPen(orange, 8));
    painter.setBrush(QColor(0x1C, 0x1C, 0x1E));
    // The pen straddles the edge, so the frame's outer edge reaches 8 units from the border.
    painter.drawRoundedRect(QRectF(12, 12, 104, 104), 22, 22);

    QPainterPath triangle;
    triangle.moveTo(52, 34);
    triangle.lineTo(82, 53);
    triangle.lineTo(52, 72);
    triangle.closeSubpath();
    // Round caps and joins soften the triangle's three corners.
    painter.setPen(QPen(orange, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(orange);
    painter.drawPath(triangle);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0xD1, 0x58));
    painter.drawRoundedRect(QRectF(30, 86, 68, 10), 5, 5);
    return pixmap;
}

} // namespace

const QIcon& applicationIcon() {
    // A function-local static: built on the first call and shared by later ones, and its
    // initialisation is thread-safe in C++11.
    static const QIcon icon = [] {
        QIcon made;
        // Five sizes, so QIcon can choose the pixmap nearest to each requested size.
        for (const int side : {16, 32, 64, 128, 256})
            made.addPixmap(paintIcon(side));
        return made;
    }();
    return icon;
}

} // namespace ploverkit
