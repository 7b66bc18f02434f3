/*
 * Draws a fixed set of named symbols with painter paths. `paintSymbol` maps the largest square
 * that fits in the box onto a 16 × 16 unit square, picks a shape by name and strokes or fills it
 * in one colour. A name matching no branch draws nothing. The painter's state is saved and
 * restored around the drawing, so the caller's pen, brush and transform come back unchanged.
 * `SymbolView` holds a name, size, colour and weight, and on each paint hands them to
 * `paintSymbol` with a square of that size centred in the widget.
 */
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace ploverkit {

namespace {

// Every symbol is drawn in a 16 × 16 box, scaled to the box asked for.
constexpr double kUnit = 16.0;

// The solid body that the exclamation mark is cut out of.
QPainterPath triangle() {
    QPainterPath path;
    path.moveTo(8, 1.2);
    path.lineTo(15.2, 14.4);
    path.lineTo(0.8, 14.4);
    path.closeSubpath();
    return path;
}

void strokePath(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
    // Round caps and joins give rounded corners and rounded line ends on every stroked symbol.
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

// A square of side `side` centred in `box`.
QRectF centredSquare(const QRectF& box, double side) {
    // The side may exceed the box; the square then overflows by the same amount on both sides.
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

QPainterPath eyeOutline(const QRectF& square) {
    const double w = square.width();
    // `h` is the offset of the curve's control point, not the eye's height. A quadratic curve
    // reaches halfway to its control point, so each lid rises 0.31 of the width and the whole eye
    // is 0.62 of it tall.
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
    strokePath(painter, eyeOutline(square), color, stroke);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The radius is 0.26 of the width, so the pupil's diameter is 0.52, just inside the eye's 0.62
    // height. In the full 16-unit square the radius is 4.16.
    const double pupil = square.width() * 0.26;
    painter.drawEllipse(square.center(), pupil, pupil);
}

} // namespace

void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                 double weight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side is used so the symbol stays square. A 30 × 20 box gives a 20-pixel square,
    // offset 5 pixels from the left, at a scale of 1.25.
    const double side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kUnit, side / kUnit);
    // The weight scales strokes linearly: 1.5 units at weight 1, which is 1.5 pixels when the box
    // is 16 pixels.
    const double stroke = 1.5 * weight;
    // The finer line of the eyes and the page: never thinner than one device pixel.
    const double fine = std::max(kUnit / side, 0.09 * kUnit * weight);
    const QRectF unit(0, 0, kUnit, kUnit);

    if (name == u"exclamationmark.triangle.fill") {
        // The mark is cut out of the fill, so it shows whatever lies behind.
        QPainterPath mark;
        mark.moveTo(8, 5.6);
        mark.lineTo(8, 9.6);
        mark.moveTo(8, 12.2);
        // A segment 0.01 units long becomes a round dot 1.7 units across once the stroker adds its
        // round caps.
        mark.lineTo(8, 12.21);
        QPainterPathStroker stroker;
        stroker.setWidth(1.7);
        stroker.setCapStyle(Qt::RoundCap);
        // The stroke's outline is removed from the filled triangle, leaving the mark as a hole.
        fillPath(painter, triangle().subtracted(stroker.createStroke(mark)), color);
    } else if (name == u"xmark") {
        QPainterPath path;
        path.moveTo(3.5, 3.5);
        path.lineTo(12.5, 12.5);
        path.moveTo(12.5, 3.5);
        path.lineTo(3.5, 12.5);
        strokePath(painter, path, color, stroke);
    } else if (name == u"clock.arrow.circlepath") {
        QPainterPath arc;
        // Angles run counter-clockwise from three o'clock. The arc starts at 200° and sweeps 320°
        // clockwise to 240°, leaving a 40° gap at the lower left. The arrow head is drawn near the
        // 200° end.
        arc.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 200);
        arc.arcTo(QRectF(1.5, 1.5, 13, 13), 200, -320);
        strokePath(painter, arc, color, stroke);
        QPainterPath head;
        head.moveTo(0.4, 5.2);
        head.lineTo(2.2, 9.0);
        head.lineTo(5.0, 6.2);
        strokePath(painter, head, color, stroke);
        QPainterPath hands;
        hands.moveTo(8, 4.5);
        hands.lineTo(8, 8.3);
        hands.lineTo(10.6, 9.8);
        strokePath(painter, hands, color, stroke);
    } else if (name == u"keyboard") {
        QPainterPath body;
        body.addRoundedRect(QRectF(0.8, 3.5, 14.4, 9), 2, 2);
        // Outlines that enclose detail are stroked at 0.8 of the normal width.
        strokePath(painter, body, color, stroke * 0.8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Two rows of five keys, 2.3 units apart starting at x 2.7. The last key ends at 13.2,
        // inside the body's right edge at 15.2. The wide bar below spans from 4.8 to 11.2.
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 5; ++key)
                painter.drawRect(QRectF(2.7 + key * 2.3, 5.4 + row * 2.1, 1.3, 1.2));
        painter.drawRect(QRectF(4.8, 9.7, 6.4, 1.2));
    } else if (name == u"doc.on.doc") {
        QPainterPath front;
        front.addRoundedRect(QRectF(2, 4.5, 8.5, 10), 1.6, 1.6);
        QPainterPath back;
        back.addRoundedRect(QRectF(5.5, 1.5, 8.5, 10), 1.6, 1.6);
        // The back page shows only around the front one.
        QPainterPath around;
        around.addRect(QRectF(0, 0, kUnit, kUnit));
        QPainterPathStroker stroker;
        // The band is 2.2 strokes wide, 1.1 on each side of the front page's outline. Removing the
        // band and the front's area from the clip stops the back page's line a gap short of the
        // front outline.
        stroker.setWidth(stroke * 2.2);
        // The clip is saved and restored so it limits only the back page; the front is then drawn
        // unclipped.
        painter.save();
        painter.setClipPath(around.subtracted(front.united(stroker.createStroke(front))));
        strokePath(painter, back, color, stroke);
        painter.restore();
        strokePath(painter, front, color, stroke);
    } else if (name == u"eraser") {
        QPainterPath body;
        body.moveTo(9.5, 2.2);
        body.lineTo(14.4, 7.1);
        body.lineTo(8.0, 13.5);
        body.lineTo(4.6, 13.5);
        body.lineTo(1.6, 10.5);
        body.closeSubpath();
        strokePath(painter, body, color, stroke);
        QPainterPath cut;
        cut.moveTo(5.6, 6.1);
        cut.lineTo(10.5, 11.0);
        cut.moveTo(8.0, 13.5);
        cut.lineTo(14.5, 13.5);
        strokePath(painter, cut, color, stroke);
    } else if (name == u"stop.fill") {
        QPainterPath square;
        square.addRoundedRect(QRectF(3.2, 3.2, 9.6, 9.6), 1.8, 1.8);
        fillPath(painter, square, color);
    } else if (name == u"play.fill") {
        // Rounded by a thin outline of its own colour.
        const QRectF inner = centredSquare(unit, kUnit * 0.8);
        QPainterPath play;
        play.moveTo(inner.left() + inner.width() * 0.18, inner.top());
        play.lineTo(inner.right(), inner.center().y());
        play.lineTo(inner.left() + inner.width() * 0.18, inner.bottom());
        play.closeSubpath();
        // The thin pen with round joins softens the triangle's corners; at weight 1 on a large box
        // it is 0.864 units wide.
        painter.setPen(QPen(color, fine * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(play);
    } else if (name == u"terminal") {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(0.8, 2, 14.4, 12), 2.2, 2.2);
        strokePath(painter, frame, color, stroke * 0.8);
        QPainterPath prompt;
        prompt.moveTo(3.8, 5.6);
        prompt.lineTo(6.4, 8);
        prompt.lineTo(3.8, 10.4);
        prompt.moveTo(7.8, 10.6);
        prompt.lineTo(11.6, 10.6);
        strokePath(painter, prompt, color, stroke * 0.8);
    } else if (name == u"plus") {
        QPainterPath cross;
        cross.moveTo(8, 2.5);
        cross.lineTo(8, 13.5);
        cross.moveTo(2.5, 8);
        cross.lineTo(13.5, 8);
        strokePath(painter, cross, color, stroke);
    } else if (name == u"chevron.down" || name == u"chevron.up") {
        const bool up = name == u"chevron.up";
        QPainterPath chevron;
        chevron.moveTo(3, up ? 10.5 : 5.5);
        chevron.lineTo(8, up ? 5.5 : 10.5);
        chevron.lineTo(13, up ? 10.5 : 5.5);
        strokePath(painter, chevron, color, stroke);
    } else if (name == u"eye") {
        // The plain eye fills the unit square. The slashed eye is drawn at 0.9 of it, with its
        // slash running from near the top-left corner to near the bottom-right.
        paintEye(painter, unit, color, fine);
    } else if (name == u"eye.slash") {
        paintEye(painter, centredSquare(unit, kUnit * 0.9), color, fine);
        QPainterPath slash;
        slash.moveTo(kUnit * 0.12, kUnit * 0.08);
        slash.lineTo(kUnit * 0.88, kUnit * 0.92);
        strokePath(painter, slash, color, fine);
    } else if (name == u"text.page") {
        const QRectF page(kUnit * 0.16, kUnit * 0.06, kUnit * 0.68, kUnit * 0.88);
        QPainterPath outline;
        outline.addRoundedRect(page, kUnit * 0.08, kUnit * 0.08);
        for (int line = 0; line < 4; ++line) {
            // The rules sit at 28%, 44%, 60% and 76% of the page's height. The last ends at 55% of
            // the width instead of 78%.
            const double y = page.top() + page.height() * (0.28 + 0.16 * line);
            const double end = line == 3 ? 0.55 : 0.78;
            outline.moveTo(page.left() + page.width() * 0.22, y);
            outline.lineTo(page.left() + page.width() * end, y);
        }
        // The outline and the rules share one path, so they are stroked together at the same
        // width.
        strokePath(painter, outline, color, fine * 0.8);
    } else if (name == u"folder.fill") {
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
        fillPath(painter, folder, color);
    } else if (name == u"sidebar.left") {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(0.8, 2.2, 14.4, 11.6), 2.2, 2.2);
        // The vertical divider at x 5.8 runs the full height of the frame.
        frame.moveTo(5.8, 2.2);
        frame.lineTo(5.8, 13.8);
        // The two short rules of the sidebar's list.
        frame.moveTo(2.6, 5.2);
        frame.lineTo(4.0, 5.2);
        frame.moveTo(2.6, 7.4);
        frame.lineTo(4.0, 7.4);
        strokePath(painter, frame, color, stroke * 0.8);
    }
    painter.restore();
}

// The widget is a fixed square of the size rounded up, so 12.5 pixels gives 13. It ignores the
// mouse, so clicks and hovers reach whatever lies under it.
SymbolView::SymbolView(QString name, double pixels, QColor color, QWidget* parent, double weight)
    : QWidget(parent)
    , name_(std::move(name))
    , pixels_(pixels)
    , color_(color)
    , weight_(weight) {
    const int side = static_cast<int>(std::ceil(pixels));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Delegates to the first constructor, then replaces its square size with `frame`. The symbol keeps
// its own size and is drawn centred in the larger frame.
SymbolView::SymbolView(QString name, double pixels, QSize frame, QColor color, double weight,
                       QWidget* parent)
    : SymbolView(std::move(name), pixels, std::move(color), parent, weight) {
    setFixedSize(frame);
}

void SymbolView::setColor(const QColor& color) {
    // Setting the same colour again schedules no repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The symbol is drawn in a square of `pixels_` centred in the widget, so it stays centred
    // whether the widget is the rounded-up square or a frame.
    paintSymbol(painter, name_, centredSquare(QRectF(rect()), pixels_), color_, weight_);
}

} // namespace ploverkit
