/*
 * A hover flag that fades a value between 0 and 1 and repaints its widget at each step. mixColors
 * blends two colours by such a value.
 */
#include "Ploverkit/interface/style/HoverAnimation.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace ploverkit {

HoverAnimation::HoverAnimation(QWidget& widget, int milliseconds, QEasingCurve::Type curve)
    : QObject(&widget)
    , widget_(widget)
    , animation_(new QVariantAnimation(this)) {
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        widget_.update();
    });
}

void HoverAnimation::setHovered(bool hovered) {
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    animation_->stop();
    // Starting from the current progress lets a hover reversed mid-fade turn back smoothly instead
    // of jumping to an end.
    animation_->setStartValue(progress_);
    animation_->setEndValue(hovered ? 1.0 : 0.0);
    animation_->start();
}

QColor mixColors(const QColor& from, const QColor& to, double amount) {
    // Each channel, alpha included, is mixed in a straight line: black and white at 0.5 give a mid
    // grey at 0.5.
    const auto mix = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace ploverkit
