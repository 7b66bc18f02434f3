/*
 * Shows names from outside on one line at whatever width a layout gives. elidedLine flattens the
 * text and shortens it with an ellipsis. ElidedLabel draws that itself instead of letting QLabel
 * paint, and its size hints ask for the whole text or for nothing. A minimum of about one ellipsis
 * keeps the label from shrinking further.
 */
#include "Ploverkit/interface/style/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ploverkit {

QString elidedLine(const QString& text, const QFontMetrics& metrics, int width,
                   Qt::TextElideMode mode) {
    // A line break in a name would start a second line; show it as a space instead.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    // A negative width, as a collapsed contents rectangle can give, is treated as zero.
    return metrics.elidedText(line, mode, std::max(0, width));
}

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::askForNoWidth() {
    asksForNoWidth_ = true;
    // Ignored lets the layout give it any width, even none; Fixed holds it to the height from
    // sizeHint. updateGeometry makes the layout ask again.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    updateGeometry();
}

void ElidedLabel::setTextColor(const QColor& color) {
    QPalette colors = palette();
    // paintEvent reads WindowText, so this is the colour drawn.
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

QString ElidedLabel::shownText() const {
    return elidedLine(text(), fontMetrics(), contentsRect().width(), mode_);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // The ellipsis is rounded up plus one pixel of room: an advance of 9.3 gives 11, plus the side
    // margins.
    const int ellipsis = text().isEmpty() || asksForNoWidth_
                             ? 0
                             : int(std::ceil(QFontMetricsF(font()).horizontalAdvance(u'…'))) + 1;
    return {ellipsis + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Rounded up, so the whole text fits without being shortened.
    const int text =
        asksForNoWidth_ ? 0 : int(std::ceil(QFontMetricsF(font()).horizontalAdvance(this->text())));
    return {text + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // TextSingleLine keeps any leftover break on one line, and the text is shortened to the
    // current contents width at every paint.
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

ElidedLabel* makeRowNameLabel(const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setFont(font);
    label->setTextColor(color);
    label->askForNoWidth();
    // Clicks and hovers pass through to the row under the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace ploverkit
