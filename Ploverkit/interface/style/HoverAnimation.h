#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace ploverkit {

// A hover flag that eases between off (0) and on (1) over a short time, repainting its
// widget on every step, so fills and colours fade rather than jump.
class HoverAnimation final : public QObject {
public:
    HoverAnimation(QWidget& widget, int milliseconds, QEasingCurve::Type curve);

    void setHovered(bool hovered);
    bool isHovered() const { return isHovered_; }
    // 0 when off, 1 when on, in between while it changes.
    double progress() const { return progress_; }

    // `off` and `on` mixed by progress().
    double mix(double off, double on) const { return off + (on - off) * progress_; }

private:
    QWidget& widget_;
    QVariantAnimation* animation_; // owned by this object
    bool isHovered_ = false;
    double progress_ = 0;
};

// `from` and `to` mixed: 0 gives `from`, 1 gives `to`.
QColor mixColors(const QColor& from, const QColor& to, double amount);

} // namespace ploverkit
