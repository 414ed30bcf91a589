// The surface scale's arithmetic: physical sizes, the grid on which buffer
// pixels land one to one on the output's, and rectangles grown onto it.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/wayland/wl_scale.h"

#include <climits>

namespace {

// A compositor's scale is taken within what a real output has, 1 to 16
// (in 120ths 120 to 1920), the nearest bound for one outside.
TEST(WlScale, CompositorsScalesAreBoundedToTheNearestRealOne) {
    struct Case {
        const char* what;
        WlScale scale;
        int per_120;
    };
    const Case cases[] = {
        {"integer 0", WlScale::integer(0), 120},
        {"integer -7", WlScale::integer(-7), 120},
        {"integer -2^31", WlScale::integer(INT_MIN), 120},
        {"integer 1", WlScale::integer(1), 120},
        {"integer 16", WlScale::integer(16), 1920},
        {"integer 17", WlScale::integer(17), 1920},
        {"integer 1000", WlScale::integer(1000), 1920},
        {"integer 65536", WlScale::integer(65536), 1920},
        {"integer 2^31-1", WlScale::integer(INT_MAX), 1920},
        {"fractional 0", WlScale::fractional(0), 120},
        {"fractional 60", WlScale::fractional(60), 120},
        {"fractional 119", WlScale::fractional(119), 120},
        {"fractional -2^31", WlScale::fractional(INT_MIN), 120},
        {"fractional 1920", WlScale::fractional(1920), 1920},
        {"fractional 1921", WlScale::fractional(1921), 1920},
        {"fractional 2^31-1", WlScale::fractional(INT_MAX), 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.scale.per_120(), c.per_120);
        // Sizes at the bound stay in range: the largest logical length
        // covers at most INT_MAX physical pixels, never a negative count.
        EXPECT_GT(c.scale.physical(INT_MAX / 16), 0);
        EXPECT_EQ(c.scale.physical(INT_MAX), INT_MAX);
        EXPECT_GE(c.scale.grid_physical(), 1);
    }
}

TEST(WlScale, PhysicalSizesAndGridsOfCommonScales) {
    struct Case {
        WlScale scale;
        int logical, physical;      // a length and what it covers
        int grid_physical, grid_logical;
        bool integer;
    };
    const Case cases[] = {
        {WlScale(), 1024, 1024, 1, 1, true},
        {WlScale::integer(2), 960, 1920, 2, 1, true},
        {WlScale::integer(3), 640, 1920, 3, 1, true},
        {WlScale::fractional(180), 1280, 1920, 3, 2, false},   // 150 %
        {WlScale::fractional(150), 1536, 1920, 5, 4, false},   // 125 %
        {WlScale::fractional(210), 1097, 1920, 7, 4, false},   // 175 %: 1919.75 rounds up
        {WlScale::fractional(240), 540, 1080, 2, 1, true},     // 200 % said in 120ths
        {WlScale::fractional(0), 800, 800, 1, 1, true},        // nonsense counts as 1
        {WlScale::integer(0), 800, 800, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale.per_120());
        EXPECT_EQ(c.scale.physical(c.logical), c.physical);
        EXPECT_EQ(c.scale.grid_physical(), c.grid_physical);
        EXPECT_EQ(c.scale.grid_logical(), c.grid_logical);
        EXPECT_EQ(c.scale.is_integer(), c.integer);
        // A grid step is exact both ways.
        EXPECT_EQ(c.scale.physical(c.grid_logical), c.grid_physical);
        EXPECT_EQ(c.scale.logical(4 * c.grid_physical), 4 * c.grid_logical);
    }
}

TEST(WlScale, SnappedRectanglesHoldTheOriginalOnTheGridInsideTheWindow) {
    struct Case {
        WlScale scale;
        WlPixelRect r;
        int width, height;   // the window's
        WlPixelRect snapped;
    };
    const Case cases[] = {
        // Already on the grid: unchanged.
        {WlScale(), {407, 133, 1106, 814}, 1920, 1080, {407, 133, 1106, 814}},
        {WlScale::integer(2), {406, 132, 1108, 816}, 1920, 1080, {406, 132, 1108, 816}},
        // Odd corners and sizes grow out by one pixel at most per side.
        {WlScale::integer(2), {407, 133, 1106, 814}, 1920, 1080, {406, 132, 1108, 816}},
        {WlScale::fractional(180), {407, 133, 1106, 814}, 1920, 1080, {405, 132, 1110, 816}},
        // At the window's edge on the grid: kept to the edge.
        {WlScale::integer(2), {1, 1, 1919, 1079}, 1920, 1080, {0, 0, 1920, 1080}},
        // The edge off the grid: the last grid line inside the window.
        {WlScale::fractional(180), {0, 0, 1001, 1001}, 1001, 1001, {0, 0, 999, 999}},
        // Outside the window on the left and top: clamped to it.
        {WlScale::integer(2), {-5, -3, 11, 9}, 100, 100, {0, 0, 6, 6}},
        // Empty: one grid step where it starts.
        {WlScale::integer(2), {6, 8, 0, 0}, 100, 100, {6, 8, 2, 2}},
        {WlScale::fractional(180), {7, 7, 0, 0}, 100, 100, {6, 6, 3, 3}},
        // Wholly past the right and bottom edges: the last step inside.
        {WlScale::fractional(180), {2000, 1200, 10, 10}, 1920, 1080, {1917, 1077, 3, 3}},
        {WlScale::integer(2), {150, 150, 20, 20}, 101, 99, {98, 96, 2, 2}},
        // Crossing the edge off the grid: the last grid line inside.
        {WlScale::integer(2), {90, 90, 20, 20}, 101, 99, {90, 90, 10, 8}},
        // A window smaller than one grid step: all of it, never past it.
        {WlScale::fractional(180), {0, 0, 1, 1}, 2, 1, {0, 0, 2, 1}},
        {WlScale::fractional(210), {1, 1, 3, 3}, 5, 6, {0, 0, 5, 6}},
        // A far corner that would overflow: kept inside.
        {WlScale::integer(2), {10, 10, INT_MAX, INT_MAX}, 100, 100, {10, 10, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale.per_120() << ": " << c.r.x << "," << c.r.y << " " << c.r.width
                                        << "x" << c.r.height);
        const WlPixelRect s = c.scale.snap_out(c.r, c.width, c.height);
        EXPECT_EQ(s, c.snapped) << s.x << "," << s.y << " " << s.width << "x" << s.height;
        const int g = c.scale.grid_physical();
        EXPECT_EQ(s.x % g, 0);
        EXPECT_EQ(s.y % g, 0);
        EXPECT_GE(s.x, 0);
        EXPECT_GE(s.y, 0);
        EXPECT_LE(s.x + s.width, c.width);
        EXPECT_LE(s.y + s.height, c.height);
        // In 64 bits: the table holds rectangles as large as an int goes.
        const bool inside = c.r.x >= 0 && c.r.y >= 0 && int64_t(c.r.x) + c.r.width <= c.width / g * g &&
                            int64_t(c.r.y) + c.r.height <= c.height / g * g;
        if (inside) {
            EXPECT_LE(s.x, c.r.x);
            EXPECT_LE(s.y, c.r.y);
            EXPECT_GE(s.x + s.width, c.r.x + c.r.width);
            EXPECT_GE(s.y + s.height, c.r.y + c.r.height);
        }
    }
}

}  // namespace
