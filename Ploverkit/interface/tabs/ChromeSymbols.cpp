/*
 * Draws the tab chrome's symbols with QPainter primitives, choosing the drawing by name. Each
 * symbol is laid out in a 16 × 16 grid that is translated and scaled onto the largest square
 * centred in the box, so the same coordinates serve every size. The painter's state is saved
 * before drawing and restored after, so callers get their own pen, brush and transform back.
 */
#include "Ploverkit/interface/tabs/ChromeSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ploverkit {

void paintChromeSymbol(QPainter& painter, const QString& name, const QRectF& box,
                       const QColor& color, double weight) {
    const double side = std::min(box.width(), box.height());
    // A box with no width or no height draws nothing and leaves the painter untouched.
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every symbol is drawn in a 16 × 16 grid scaled onto the box.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    // The pen width is in grid units, so it grows with the box: a 24 × 20 box gives side 20 and
    // scale 1.25, so at weight 1 the stroke is 1.3 × 1.25 = 1.625 pixels.
    QPen pen(color, 1.3 * weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (name == QLatin1String("sidebar.left")) {
        painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2.2, 2.2);
        painter.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
        painter.drawLine(QPointF(3, 5.2), QPointF(4.4, 5.2));
        painter.drawLine(QPointF(3, 7.4), QPointF(4.4, 7.4));
    } else if (name == QLatin1String("terminal")) {
        painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2.2, 2.2);
        painter.drawPolyline(QPolygonF({{4.3, 6}, {6.6, 8}, {4.3, 10}}));
        painter.drawLine(QPointF(8, 10.3), QPointF(11.3, 10.3));
    } else if (name == QLatin1String("plus")) {
        painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        painter.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
    } else if (name == QLatin1String("folder.fill")) {
        QPainterPath folder;
        folder.moveTo(1.5, 4);
        folder.quadTo(1.5, 2.8, 2.7, 2.8);
        folder.lineTo(6.2, 2.8);
        folder.lineTo(7.6, 4.4);
        folder.lineTo(13.3, 4.4);
        folder.quadTo(14.5, 4.4, 14.5, 5.6);
        folder.lineTo(14.5, 12);
        folder.quadTo(14.5, 13.2, 13.3, 13.2);
        folder.lineTo(2.7, 13.2);
        folder.quadTo(1.5, 13.2, 1.5, 12);
        folder.closeSubpath();
        // fillPath ignores the pen, so the filled shapes get no outline.
        painter.fillPath(folder, color);
    } else if (name == QLatin1String("chevron.down")) {
        painter.drawPolyline(QPolygonF({{3, 5.5}, {8, 10.5}, {13, 5.5}}));
    } else if (name == QLatin1String("xmark")) {
        painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    } else if (name == QLatin1String("stop.fill")) {
        QPainterPath square;
        square.addRoundedRect(QRectF(3, 3, 10, 10), 1.8, 1.8);
        painter.fillPath(square, color);
    } else if (name == QLatin1String("keyboard")) {
        painter.drawRoundedRect(QRectF(1, 3.5, 14, 9), 1.8, 1.8);
        // The keys are filled without a stroke after the outline is drawn; restore() below undoes
        // this pen and brush change.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Two rows of five keys, 2.2 apart starting at x 3, so the last key ends at 13, inside the
        // outline's right edge at 15; the wide rect after the loop is the space bar.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 5; ++column)
                painter.drawRect(QRectF(3 + column * 2.2, 5.3 + row * 2.1, 1.2, 1.1));
        painter.drawRect(QRectF(5, 9.7, 6, 1.1));
    }
    painter.restore();
}

} // namespace ploverkit
