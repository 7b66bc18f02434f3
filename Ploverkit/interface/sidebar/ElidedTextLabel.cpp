/*
 * Draws one line of text elided to its width at paint time, so a resize only needs a repaint. It
 * is transparent to the pointer, so clicks reach the row beneath it.
 */
#include "Ploverkit/interface/sidebar/ElidedTextLabel.h"

#include "Ploverkit/interface/style/ElidedLabel.h"

#include <QPainter>

namespace ploverkit {

ElidedTextLabel::ElidedTextLabel(QFont font, QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedTextLabel::setText(const QString& text) {
    // Unchanged text skips the repaint. The accessible name gets the full text, not the elided
    // one.
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void ElidedTextLabel::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

QString ElidedTextLabel::shownText() const {
    return elidedLine(text_, fontMetrics(), width());
}

QSize ElidedTextLabel::sizeHint() const {
    // Both hints ask for zero width, so the layout alone decides the width; the height is one line
    // of the font.
    return {0, fontMetrics().height()};
}

QSize ElidedTextLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace ploverkit
