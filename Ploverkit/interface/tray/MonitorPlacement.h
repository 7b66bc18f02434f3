#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ploverkit {

// Where the tray's monitor window sits beside the icon it was opened from: below the icon
// when it fits there (a panel along the top of the screen), else above it (a panel along
// the bottom), else on the side with more room, never taller than the room there. While it
// stays open the list grows and shrinks; the window keeps the edge it was placed against
// where it is, and stays inside the screen's available area.
class MonitorPlacement final {
public:
    // Placed for a window of `size` opened from `icon` (the icon's rectangle, or the
    // pointer's point) on a screen whose available area is `area` (empty: no screen known,
    // nothing to stay inside).
    MonitorPlacement(const QRect& icon, const QSize& size, const QRect& area);

    // The window's top-left corner for its size `size`.
    QPoint topLeft(const QSize& size) const;
    // The tallest the window may be: the available height between the icon and the far edge
    // of the area on its side (no limit when no screen is known).
    int heightLimit() const { return heightLimit_; }

private:
    // Windows keep 4 away from the icon.
    static constexpr int kGap = 4;

    QRect area_;
    int left_ = 0;
    bool keepsBottomEdge_ = false;
    // The top of the window, or the line just below it when it keeps its bottom edge.
    int edge_ = 0;
    int heightLimit_;
};

} // namespace ploverkit
