#include "Ploverkit/interface/window/HeaderIconButton.h"

#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

HeaderIconButton::HeaderIconButton(QString symbol, double symbolPixels, double weight,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , symbolPixels_(symbolPixels)
    , weight_(weight)
    , hover_(new Fade(*this, 150, QEasingCurve::InOutCubic)) {
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void HeaderIconButton::setOn(bool on) {
    if (on == isOn_)
        return;
    isOn_ = on;
    update();
}

void HeaderIconButton::setDotVisible(bool visible) {
    if (visible == isDotVisible_)
        return;
    isDotVisible_ = visible;
    update();
}

bool HeaderIconButton::isHovered() const {
    return hover_->isOn();
}

double HeaderIconButton::fillOpacity() const {
    return isOn_ ? 0.14 : hover_->mix(0, 0.1);
}

QRectF HeaderIconButton::dotRect() const {
    // In the top-right corner, moved 3 left and 3 down.
    return {kSide - kDotDiameter - 3.0, 3.0, double(kDotDiameter), double(kDotDiameter)};
}

void HeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const double opacity = fillOpacity(); opacity > 0) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(square, withOpacity(Qt::white, opacity));
    }
    const QColor ink =
        mixColors(Palette::textSecondary(), Palette::textPrimary(), isOn_ ? 1.0 : hover_->value());
    const double side = symbolPixels_ * 1.25;
    paintSymbol(painter, symbol_, QRectF((kSide - side) / 2, (kSide - side) / 2, side, side), ink,
                weight_);
    if (isDotVisible_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::green());
        painter.drawEllipse(dotRect());
    }
}

void HeaderIconButton::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void HeaderIconButton::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace ploverkit
