/*
 * Draws the scroll-back position as a rounded thumb whose opacity a fade animation drives.
 * setPosition() shows the bar fully while the view is scrolled back and starts a fade to zero when
 * the view returns to the bottom. Each animation step repaints only the bar's strip of the view.
 */
#include "Ploverkit/interface/terminal/TerminalScrollBar.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace ploverkit {

TerminalScrollBar::TerminalScrollBar(QWidget& view)
    : view_(view) {
    fade_.setDuration(kFadeMilliseconds);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        // The thumb grown by a pixel, joined with the full track, so antialiased edges and the old
        // thumb position are redrawn too.
        view_.update(
            thumb()
                .adjusted(-1, -1, 1, 1)
                .united(QRect(view_.width() - kRightInset - kWidth, 0, kWidth, view_.height())));
    });
}

void TerminalScrollBar::setPosition(int firstShown, int rows, int total, bool atBottom) {
    const bool wasAtBottom = atBottom_;
    firstShown_ = firstShown;
    rows_ = rows;
    total_ = total;
    atBottom_ = atBottom;
    if (!atBottom) {
        fade_.stop();
        opacity_ = 1;
    } else if (!wasAtBottom && opacity_ > 0) {
        fade_.stop();
        fade_.setStartValue(opacity_);
        fade_.setEndValue(0.0);
        fade_.start();
    }
}

QRect TerminalScrollBar::thumb() const {
    if (opacity_ <= 0 || total_ <= 0 || rows_ <= 0)
        return {};
    // A 2-pixel margin at the top and bottom, with a track of at least 1 pixel.
    const int track = std::max(1, view_.height() - 4);
    // Example: a track of 396 with 40 rows of 1000 lines gives 15, which is raised to
    // kMinimumThumb, 16; firstShown 500 puts the top at 198, within the limit of 380.
    const int height = std::clamp(static_cast<int>(static_cast<double>(track) * rows_ / total_),
                                  kMinimumThumb, track);
    const int top = std::clamp(static_cast<int>(static_cast<double>(track) * firstShown_ / total_),
                               0, track - height);
    return {view_.width() - kRightInset - kWidth, 2 + top, kWidth, height};
}

void TerminalScrollBar::paint(QPainter& painter) const {
    const QRect bar = thumb();
    if (bar.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // kOpacity is scaled by the fade, so the bar is at most 45% white.
    painter.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(kOpacity * opacity_)));
    painter.drawRoundedRect(QRectF(bar), kWidth / 2.0, kWidth / 2.0);
    painter.restore();
}

} // namespace ploverkit
