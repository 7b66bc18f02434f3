#include "Ploverkit/interface/tabs/TabCloseButton.h"

#include "Ploverkit/interface/tabs/ChromePalette.h"
#include "Ploverkit/interface/tabs/ChromeSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

TabCloseButton::TabCloseButton(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("tabCloseButton"));
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(QStringLiteral("Close Tab"));
    setAccessibleName(QStringLiteral("Close Tab"));
}

void TabCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered_) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(square, ChromePalette::white(0.12));
    }
    // An 8-point bold glyph: the cross itself covers about two thirds of its em box.
    const QRectF glyph(QPointF(4, 4), QSizeF(8, 8));
    paintChromeSymbol(painter, QStringLiteral("xmark"), glyph,
                      isHovered_ ? ChromePalette::textPrimary() : ChromePalette::textSecondary(),
                      1.7);
}

void TabCloseButton::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TabCloseButton::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace ploverkit
