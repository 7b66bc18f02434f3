#include "Ploverkit/interface/tray/MenuBarRowControl.h"

#include "Ploverkit/interface/tabs/ChromePalette.h"
#include "Ploverkit/interface/tabs/ChromeSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

MenuBarRowControl::MenuBarRowControl(QString symbol, QColor color, const QString& help,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , color_(std::move(color)) {
    setObjectName(QStringLiteral("menuBarRowControl"));
    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
}

void MenuBarRowControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grown by 4% about the centre while hovered; the frame keeps a pixel of room for it.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    if (isHovered_)
        painter.scale(1.04, 1.04);
    painter.translate(-centre);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    painter.fillPath(shape, ChromePalette::withOpacity(color_, isHovered_ ? 0.22 : 0.12));
    painter.setPen(QPen(ChromePalette::withOpacity(color_, isHovered_ ? 0.4 : 0.2), 1));
    painter.drawPath(shape);
    const QRectF glyph(centre.x() - 5, centre.y() - 5, 10, 10);
    paintChromeSymbol(painter, symbol_, glyph, color_, 1.7);
}

void MenuBarRowControl::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuBarRowControl::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace ploverkit
