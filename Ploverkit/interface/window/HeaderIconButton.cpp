/*
 * Builds the header's square symbol buttons on top of IconButton by handing it a look computed
 * here, then adds an optional green dot. The dot's state lives only in isDotVisible_;
 * setDotVisible repaints only when that state changes. paintEvent draws the dot after the base
 * paint, so it always lies over the fill and the symbol.
 */
#include "Ploverkit/interface/window/HeaderIconButton.h"

#include "Ploverkit/interface/style/Palette.h"

#include <QPainter>

namespace ploverkit {

namespace {

IconButtonLook headerLook(double symbolPixels, double weight) {
    IconButtonLook look;
    look.size = {HeaderIconButton::kSide, HeaderIconButton::kSide};
    // The glyph box is a quarter larger than the symbol's pixel size and centred in the 26 × 26
    // square: for symbolPixels 12, side is 15 and margin 5.5, so the glyph spans 5.5 to 20.5 on
    // both axes.
    const double side = symbolPixels * 1.25;
    const double margin = (HeaderIconButton::kSide - side) / 2;
    look.glyph = QRectF(margin, margin, side, side);
    look.weight = weight;
    look.easing = QEasingCurve::InOutCubic;
    return look;
}

} // namespace

HeaderIconButton::HeaderIconButton(QString symbol, double symbolPixels, double weight,
                                   QWidget* parent)
    : IconButton(std::move(symbol), headerLook(symbolPixels, weight), {}, parent) {
    // Reached with Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void HeaderIconButton::setDotVisible(bool visible) {
    // An unchanged value returns early, so repeated calls from refreshes cause no repaint.
    if (visible == isDotVisible_)
        return;
    isDotVisible_ = visible;
    update();
}

QRectF HeaderIconButton::dotRect() const {
    // In the top-right corner, moved 3 left and 3 down.
    return {kSide - kDotDiameter - 3.0, 3.0, double(kDotDiameter), double(kDotDiameter)};
}

void HeaderIconButton::paintEvent(QPaintEvent* event) {
    IconButton::paintEvent(event);
    if (!isDotVisible_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::green());
    painter.drawEllipse(dotRect());
}

} // namespace ploverkit
