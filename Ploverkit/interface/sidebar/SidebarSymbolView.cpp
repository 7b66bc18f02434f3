/*
 * Paints one symbol centred in a fixed-size frame and repaints only when its symbol or colour
 * changes. It ignores the mouse, so the widget beneath it gets clicks and hover.
 */
#include "Ploverkit/interface/sidebar/SidebarSymbolView.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"

#include <QPainter>

namespace ploverkit {

SidebarSymbolView::SidebarSymbolView(QString symbol, double symbolPixels, QSize frame, QColor color,
                                     double weight, QWidget* parent)
    : QWidget(parent)
    , symbol_(std::move(symbol))
    , symbolPixels_(symbolPixels)
    , color_(color)
    , weight_(weight) {
    setFixedSize(frame);
    // Clicks and hover pass through to the widget under the symbol, such as its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarSymbolView::setSymbol(const QString& symbol) {
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void SidebarSymbolView::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void SidebarSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In a 28 × 24 frame a 12-pixel symbol gets the box at (8, 6).
    const QRectF box(QPointF(width() / 2.0 - symbolPixels_ / 2, height() / 2.0 - symbolPixels_ / 2),
                     QSizeF(symbolPixels_, symbolPixels_));
    sidebarstyle::paintSymbol(painter, symbol_, box, color_, weight_);
}

} // namespace ploverkit
