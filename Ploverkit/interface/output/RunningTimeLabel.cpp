/*
 * Shows text computed by the TextAt function for the current time, refreshed once a second between
 * show and hide. refresh sets the text only when it differs from the current text.
 */
#include "Ploverkit/interface/output/RunningTimeLabel.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"

namespace ploverkit {

RunningTimeLabel::RunningTimeLabel(TextAt text, QWidget* parent)
    : QLabel(parent)
    , text_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setFont(InterfaceFonts::monospaced(10, QFont::Medium));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Palette::textTertiary());
    setPalette(palette);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Only configured here; showEvent starts the timer.
    ticks_.setInterval(1000);
    connect(&ticks_, &QTimer::timeout, this, &RunningTimeLabel::refresh);
}

void RunningTimeLabel::refresh() {
    const QString now = text_(QDateTime::currentDateTime());
    if (now != text())
        setText(now);
}

void RunningTimeLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Refreshing before starting shows current text at once rather than a second later.
    refresh();
    ticks_.start();
}

void RunningTimeLabel::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    // A hidden label stops ticking and computes nothing until it is shown again.
    ticks_.stop();
}

} // namespace ploverkit
