#include "Ploverkit/interface/style/Fade.h"

#include <QWidget>

namespace ploverkit {

Fade::Fade(QWidget& widget, int durationMs, QEasingCurve::Type easing)
    : QObject(&widget)
    , widget_(widget) {
    animation_.setDuration(durationMs);
    animation_.setEasingCurve(easing);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toDouble();
        widget_.update();
    });
}

void Fade::setOn(bool on) {
    if (on == isOn_)
        return;
    isOn_ = on;
    animation_.stop();
    // A hidden widget has nothing to animate: it shows the end state when it appears.
    if (!widget_.isVisible()) {
        value_ = on ? 1 : 0;
        widget_.update();
        return;
    }
    animation_.setStartValue(value_);
    animation_.setEndValue(on ? 1.0 : 0.0);
    animation_.start();
}

} // namespace ploverkit
