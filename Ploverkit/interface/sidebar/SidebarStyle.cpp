#include "Ploverkit/interface/sidebar/SidebarStyle.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ploverkit::sidebarstyle {

const QColor& sidebarBackground() {
    return Palette::sidebarBackground();
}
const QColor& hairline() {
    return Palette::hairline();
}
const QColor& accentBlue() {
    return Palette::accentBlue();
}
const QColor& accentAmber() {
    return Palette::accentAmber();
}
const QColor& textPrimary() {
    return Palette::textPrimary();
}
const QColor& textSecondary() {
    return Palette::textSecondary();
}
const QColor& textTertiary() {
    return Palette::textTertiary();
}
const QColor& systemRed() {
    return SystemColors::red();
}
const QColor& systemGreen() {
    return SystemColors::green();
}

QColor withOpacity(QColor color, double opacity) {
    return ploverkit::withOpacity(std::move(color), opacity);
}

QColor white(double opacity) {
    return withOpacity(Qt::white, opacity);
}

QFont textFont(int pixels, QFont::Weight weight, double letterSpacing) {
    QFont font = InterfaceFonts::text(pixels, weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont monospacedFont(int pixels, QFont::Weight weight) {
    return InterfaceFonts::monospaced(pixels, weight);
}

namespace {

// A square of side `side` centred in `box`.
QRectF centredSquare(const QRectF& box, double side) {
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

QPainterPath eyeOutline(const QRectF& square) {
    const double w = square.width();
    const double h = w * 0.62;
    const QPointF centre = square.center();
    QPainterPath path;
    path.moveTo(centre.x() - w / 2, centre.y());
    path.quadTo(centre.x(), centre.y() - h, centre.x() + w / 2, centre.y());
    path.quadTo(centre.x(), centre.y() + h, centre.x() - w / 2, centre.y());
    path.closeSubpath();
    return path;
}

void paintEye(QPainter& painter, const QRectF& square, const QColor& color, double stroke) {
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(eyeOutline(square));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double pupil = square.width() * 0.26;
    painter.drawEllipse(square.center(), pupil, pupil);
}

} // namespace

void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                 double weight) {
    const double side = std::min(box.width(), box.height());
    const QRectF square = centredSquare(box, side);
    const double stroke = std::max(1.0, side * 0.09 * weight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("play.fill")) {
        const QRectF inner = centredSquare(square, side * 0.8);
        QPainterPath path;
        path.moveTo(inner.left() + inner.width() * 0.18, inner.top());
        path.lineTo(inner.right(), inner.center().y());
        path.lineTo(inner.left() + inner.width() * 0.18, inner.bottom());
        path.closeSubpath();
        painter.setPen(QPen(color, stroke * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(path);
    } else if (name == QLatin1String("stop.fill")) {
        const QRectF inner = centredSquare(square, side * 0.72);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(inner, side * 0.14, side * 0.14);
    } else if (name == QLatin1String("eye")) {
        paintEye(painter, square, color, stroke);
    } else if (name == QLatin1String("eye.slash")) {
        paintEye(painter, centredSquare(square, side * 0.9), color, stroke);
        const QPointF from(square.left() + side * 0.12, square.top() + side * 0.08);
        const QPointF to(square.right() - side * 0.12, square.bottom() - side * 0.08);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
    } else if (name == QLatin1String("chevron.up") || name == QLatin1String("chevron.down")) {
        const bool up = name == QLatin1String("chevron.up");
        const QRectF inner = centredSquare(square, side * 0.7);
        const double rise = inner.height() * 0.28;
        const double middle = inner.center().y();
        QPainterPath path;
        path.moveTo(inner.left(), up ? middle + rise : middle - rise);
        path.lineTo(inner.center().x(), up ? middle - rise : middle + rise);
        path.lineTo(inner.right(), up ? middle + rise : middle - rise);
        painter.setPen(QPen(color, stroke * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    } else if (name == QLatin1String("text.page")) {
        const QRectF page(square.center().x() - side * 0.34, square.top() + side * 0.06,
                          side * 0.68, side * 0.88);
        painter.setPen(QPen(color, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(page, side * 0.08, side * 0.08);
        for (int line = 0; line < 4; ++line) {
            const double y = page.top() + page.height() * (0.28 + 0.16 * line);
            const double end = line == 3 ? 0.55 : 0.78;
            painter.drawLine(QPointF(page.left() + page.width() * 0.22, y),
                             QPointF(page.left() + page.width() * end, y));
        }
    }
    painter.restore();
}

} // namespace ploverkit::sidebarstyle
