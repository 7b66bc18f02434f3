/*
 * Animates a progress value between 0 and 1 with a QVariantAnimation held by value, repainting the
 * widget on each step. Painting code reads progress or blend to colour the control.
 */
#include "Ploverkit/interface/output/HoverFade.h"

#include <QWidget>

namespace ploverkit {

HoverFade::HoverFade(QWidget& widget)
    : QObject(&widget)
    , widget_(widget) {
    animation_.setDuration(kDurationMilliseconds);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        widget_.update();
    });
}

void HoverFade::setHovered(bool hovered) {
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    animation_.stop();
    // Starting from the current progress rather than from an end lets a reversal part-way through
    // continue smoothly: leaving at 0.4 fades from 0.4 down to 0.
    animation_.setStartValue(progress_);
    animation_.setEndValue(hovered ? 1.0 : 0.0);
    animation_.start();
}

QColor HoverFade::blend(const QColor& rest, const QColor& hovered) const {
    // Each channel, alpha included, is mixed linearly: at progress 0.5, reds of 0.2 and 0.6 give
    // 0.4.
    const auto mix = [this](float a, float b) {
        return a + (b - a) * static_cast<float>(progress_);
    };
    return QColor::fromRgbF(mix(rest.redF(), hovered.redF()), mix(rest.greenF(), hovered.greenF()),
                            mix(rest.blueF(), hovered.blueF()),
                            mix(rest.alphaF(), hovered.alphaF()));
}

} // namespace ploverkit
