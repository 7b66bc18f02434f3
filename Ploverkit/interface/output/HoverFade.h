#pragma once

#include <QColor>
#include <QVariantAnimation>

class QWidget;

namespace ploverkit {

// A control's hover state, faded in and out over 0.15 s (ease in and out); the widget
// repaints as it goes.
class HoverFade final : public QObject {
public:
    static constexpr int kDurationMilliseconds = 150;

    explicit HoverFade(QWidget& widget);
    void setHovered(bool hovered);
    bool isHovered() const { return hovered_; }
    // 0 at rest, 1 fully hovered.
    double progress() const { return progress_; }
    QColor blend(const QColor& rest, const QColor& hovered) const;

private:
    QWidget& widget_;
    QVariantAnimation animation_;
    bool hovered_ = false;
    double progress_ = 0;
};

} // namespace ploverkit
