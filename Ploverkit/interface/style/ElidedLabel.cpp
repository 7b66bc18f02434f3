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
    return metrics.elidedText(line, mode, std::max(0, width));
}

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const {
    return elidedLine(text(), fontMetrics(), contentsRect().width(), mode_);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int ellipsis =
        text().isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font()).horizontalAdvance(u'…'))) + 1;
    return {ellipsis + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Rounded up, so the whole text fits without being shortened.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(this->text())));
    return {text + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace ploverkit
