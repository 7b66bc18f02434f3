#pragma once

#include <QString>
#include <optional>

namespace ploverkit {

// The geometry rules of the project tab bar, free of widgets so they can be checked alone.
struct TabLayout {
    static constexpr int kBarHeight = 30;
    static constexpr int kNaturalTabWidth = 150;
    static constexpr int kOverflowButtonWidth = 30;
    static constexpr int kDragThreshold = 4;

    bool overflows = false;
    int tabWidth = 0;   // every tab's width
    int stripWidth = 0; // the scrolling strip's visible width

    friend bool operator==(const TabLayout&, const TabLayout&) = default;
};

// The layout of `count` tabs in a bar `barWidth` wide: equal shares while they fit at 150
// each, else 150-wide tabs in a scrolling strip beside a 30-wide overflow button.
TabLayout tabLayout(int count, int barWidth);

// A tab drag in progress.
struct TabDrag {
    QString id; // the dragged tab's folder
    int startIndex = 0;
    double translation = 0; // already clamped to the strip

    friend bool operator==(const TabDrag&, const TabDrag&) = default;
};

// Where a drop would land: the start plus the translation in whole tab widths, halves
// rounded away from zero, clamped to the tabs; the start itself for a zero width.
int tabTargetIndex(const TabDrag& drag, double tabWidth, int count);

// The pointer's horizontal travel limited so the tab at `index` goes no further than the
// first or the last slot.
double clampedTabTranslation(double translation, int index, int count, double tabWidth);

// How far the tab at `index` stands from its slot while `drag` (if any) runs: the dragged
// tab follows the pointer, and the tabs it passed make room by one tab width.
double tabOffset(int index, bool isDragged, const std::optional<TabDrag>& drag, double tabWidth,
                 int count);

} // namespace ploverkit
