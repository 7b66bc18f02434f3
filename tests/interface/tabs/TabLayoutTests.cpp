/*
 * Checks the tab-strip geometry: tabLayout splitting a width among tabs, tabTargetIndex choosing
 * where a dragged tab lands, clampedTabTranslation bounding the drag, and tabOffset shifting the
 * tabs it passes. Each test traces a table of inputs to exact values.
 */
#include "Ploverkit/interface/tabs/TabLayout.h"

#include <gtest/gtest.h>

using namespace ploverkit;

TEST(TabLayout, SharesTheWidthUntilTabsWouldBeNarrowerThan150) {
    struct Case {
        int count, width;
        // When tabs overflow, the third value is the width less 30, never below zero: 700 gives
        // 670, 20 gives 0.
        TabLayout expected;
    };
    const Case cases[] = {
        {2, 780, {false, 390, 780}}, {2, 700, {false, 350, 700}},
        {3, 781, {false, 260, 781}}, // floor
        {4, 600, {false, 150, 600}}, // exactly 150 each: no overflow
        {5, 700, {true, 150, 670}},  {6, 780, {true, 150, 750}},
        {0, 500, {false, 500, 500}}, {3, 20, {true, 150, 0}}, // the strip never goes negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabLayout(c.count, c.width), c.expected) << c.count << " tabs in " << c.width;
}

TEST(TabLayout, DropTargetRoundsHalfTabsAwayFromZeroAndStaysInRange) {
    struct Case {
        int start;
        double translation, width;
        int count, expected;
    };
    // A translation of 75 is half of a 150 tab and moves one slot, while 74 does not; a zero width
    // keeps the start, and results are clamped to the last slot.
    const Case cases[] = {
        {0, 80, 150, 4, 1},    {0, 74, 150, 4, 0},  {0, 75, 150, 4, 1},
        {2, -75, 150, 4, 1},   {2, -74, 150, 4, 2}, {1, 1000, 150, 4, 3},
        {1, -1000, 150, 4, 0}, {2, 80, 0, 4, 2},    {3, 80, 150, 2, 1}, // list shrank
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabTargetIndex({QStringLiteral("/p"), c.start, c.translation}, c.width, c.count),
                  c.expected)
            << "start " << c.start << " by " << c.translation;
}

TEST(TabLayout, TranslationStopsAtTheFirstAndLastSlot) {
    EXPECT_EQ(clampedTabTranslation(-50, 0, 4, 150), 0);
    EXPECT_EQ(clampedTabTranslation(50, 3, 4, 150), 0);
    // From slot 1 of 4, the drag reaches at most two slots right (300) or one slot left (-150).
    EXPECT_EQ(clampedTabTranslation(400, 1, 4, 150), 300);
    EXPECT_EQ(clampedTabTranslation(-400, 1, 4, 150), -150);
    EXPECT_EQ(clampedTabTranslation(80, 0, 4, 150), 80);
}

TEST(TabLayout, PassedTabsMakeRoomByOneTabWidth) {
    const std::optional<TabDrag> right = TabDrag{QStringLiteral("/a"), 0, 80};
    EXPECT_EQ(tabOffset(0, true, right, 150, 4), 80);
    // A translation of 80 passes half of 150, so tab 1 is passed and shifts left by one width,
    // while the dragged tab keeps its 80.
    EXPECT_EQ(tabOffset(1, false, right, 150, 4), -150);
    EXPECT_EQ(tabOffset(2, false, right, 150, 4), 0);

    const std::optional<TabDrag> left = TabDrag{QStringLiteral("/d"), 3, -160};
    EXPECT_EQ(tabOffset(2, false, left, 150, 4), 150);
    EXPECT_EQ(tabOffset(1, false, left, 150, 4), 0);

    EXPECT_EQ(tabOffset(1, false, std::nullopt, 150, 4), 0);
}
