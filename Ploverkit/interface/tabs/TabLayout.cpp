/*
 * Holds the tab bar's arithmetic: the width rule, where a dragged tab would land, and how far each
 * tab shifts while one is dragged.
 */
#include "Ploverkit/interface/tabs/TabLayout.h"

#include <algorithm>
#include <cmath>

namespace ploverkit {

TabLayout tabLayout(int count, int barWidth) {
    TabLayout layout;
    const int width = std::max(0, barWidth);
    // The product is taken in 64 bits so a huge count cannot overflow. For example, 4 tabs in 500
    // need 600, so they overflow and the strip gets 470; 3 tabs in 500 get 166 each, with the
    // integer division dropping the remainder.
    layout.overflows = qint64(count) * TabLayout::kNaturalTabWidth > qint64(barWidth);
    if (layout.overflows) {
        layout.tabWidth = TabLayout::kNaturalTabWidth;
        layout.stripWidth = std::max(0, barWidth - TabLayout::kOverflowButtonWidth);
    } else {
        layout.tabWidth = width / std::max(count, 1);
        layout.stripWidth = width;
    }
    return layout;
}

int tabTargetIndex(const TabDrag& drag, double tabWidth, int count) {
    if (tabWidth <= 0 || count <= 0)
        return drag.startIndex;
    // std::round takes halves away from zero.
    const double steps = std::round(drag.translation / tabWidth);
    // For example, start 1, translation 225 and width 150 give 1.5, which rounds to 2, so the
    // target is 3; that is then clamped to the last index.
    const double target = drag.startIndex + steps;
    return int(std::clamp(target, 0.0, double(count - 1)));
}

double clampedTabTranslation(double translation, int index, int count, double tabWidth) {
    const double lowest = -double(index) * tabWidth;
    const double highest = double(std::max(0, count - 1 - index)) * tabWidth;
    return std::clamp(translation, std::min(lowest, 0.0), highest);
}

double tabOffset(int index, bool isDragged, const std::optional<TabDrag>& drag, double tabWidth,
                 int count) {
    if (!drag)
        return 0;
    if (isDragged)
        return drag->translation;
    const int start = drag->startIndex;
    const int target = tabTargetIndex(*drag, tabWidth, count);
    // Dragged right from 1 to 3, tabs 2 and 3 move one width left; dragged left, the tabs from the
    // target up to just before the start move right.
    if (start < index && index <= target)
        return -tabWidth;
    if (target <= index && index < start)
        return tabWidth;
    return 0;
}

} // namespace ploverkit
