#include "Ploverkit/interface/tray/MonitorPlacement.h"

#include <algorithm>

namespace ploverkit {

MonitorPlacement::MonitorPlacement(const QRect& icon, const QSize& size, const QRect& area)
    : area_(area)
    , left_(icon.left())
    , edge_(icon.bottom() + 1 + kGap) {
    if (!area_.isEmpty() && edge_ + size.height() > area_.bottom() + 1) {
        keepsBottomEdge_ = true;
        edge_ = icon.top() - kGap;
    }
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
