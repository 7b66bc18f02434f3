/*
 * Draws a QLabel's text itself, shortened in the middle to the contents width. The size hints ask
 * for the full text width but accept zero, and the horizontal Ignored policy lets a layout give
 * the label any width without the text pushing it wider.
 */
#include "Ploverkit/interface/tray/MiddleElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace ploverkit {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Ignored: the layout disregards the width hint, so a long name never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString MiddleElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // A width of 0 lets the label shrink fully; the height is one line plus the margins.
    return {0, fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize MiddleElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

// QLabel's own painting is bypassed, so the full unshortened text is never drawn.
void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText());
}

} // namespace ploverkit
