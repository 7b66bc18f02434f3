#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

class QWidget;

namespace ploverkit {

// A hover or visibility state that eases between 0 (off) and 1 (on) over a fixed time and
// repaints its widget at each step, so fills and colours fade rather than jump. The state
// itself changes at once; only the drawing follows the animation.
class Fade final : public QObject {
public:
    Fade(QWidget& widget, int durationMs, QEasingCurve::Type easing = QEasingCurve::InOutQuad);

    bool isOn() const { return isOn_; }
    void setOn(bool on);
    // The drawn value, 0...1.
    double value() const { return value_; }
    // `off` and `on` mixed by value().
    double mix(double off, double on) const { return off + (on - off) * value_; }

private:
    QWidget& widget_;
    QVariantAnimation animation_;
    bool isOn_ = false;
    double value_ = 0;
};

} // namespace ploverkit
