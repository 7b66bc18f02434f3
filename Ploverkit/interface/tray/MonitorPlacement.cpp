#include "Ploverkit/interface/tray/MonitorPlacement.h"

#include <QWidget>
#include <algorithm>

namespace ploverkit {

MonitorPlacement::MonitorPlacement(const QRect& icon, const QSize& size, const QRect& area)
    : area_(area)
    , left_(icon.left())
    , edge_(icon.bottom() + 1 + kGap)
    , heightLimit_(QWIDGETSIZE_MAX) {
    if (area_.isEmpty())
        return;
    const int below = area_.bottom() + 1 - edge_;
    const int above = icon.top() - kGap - area_.top();
    // Below when it fits there; else above when it fits there or there is more room.
    if (size.height() > below && (size.height() <= above || above > below)) {
        keepsBottomEdge_ = true;
        edge_ = icon.top() - kGap;
    }
    heightLimit_ = std::max(0, keepsBottomEdge_ ? above : below);
}

QPoint MonitorPlacement::topLeft(const QSize& size) const {
    QPoint place(left_, keepsBottomEdge_ ? edge_ - size.height() : edge_);
    if (area_.isEmpty())
        return place;
    // A window larger than the area keeps its top-left corner in it.
    place.setX(std::clamp(place.x(), area_.left(),
                          std::max(area_.left(), area_.left() + area_.width() - size.width())));
    place.setY(std::clamp(place.y(), area_.top(),
                          std::max(area_.top(), area_.top() + area_.height() - size.height())));
    return place;
}

} // namespace ploverkit
