#include "Ploverkit/interface/tabs/TabCloseButton.h"

#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

TabCloseButton::TabCloseButton(QWidget* parent)
    : QAbstractButton(parent)
    , hover_(new Fade(*this, 140, QEasingCurve::InOutCubic)) {
    setObjectName(QStringLiteral("tabCloseButton"));
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(QStringLiteral("Close Tab"));
    setAccessibleName(QStringLiteral("Close Tab"));
}

bool TabCloseButton::isHovered() const {
    return hover_->isOn();
}

void TabCloseButton::setPointerOver(bool over) {
    hover_->setOn(over);
}

void TabCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hover_->value() > 0) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(square, withOpacity(Qt::white, hover_->mix(0, 0.12)));
    }
    // An 8-point bold glyph: the cross itself covers about two thirds of its em box.
    const QRectF glyph(QPointF(4, 4), QSizeF(8, 8));
    paintSymbol(painter, QStringLiteral("xmark"), glyph,
                mixColors(Palette::textSecondary(), Palette::textPrimary(), hover_->value()), 1.47);
}

void TabCloseButton::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void TabCloseButton::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace ploverkit
