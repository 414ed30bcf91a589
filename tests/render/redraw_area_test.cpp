// Which part of an older back buffer a frame draws again: the union of its
// box and the box of the frame the buffer holds, or the whole buffer when
// the age or either box is unknown, too old, or forgotten.
#include <gtest/gtest.h>

#include "render/redraw_area.h"

#include <vector>

namespace {

struct Shown {
    bool known;
    PixelRect box;
};
struct AreaCase {
    const char* name;
    std::vector<Shown> shown;  // oldest first
    bool forget_after;         // Forget once they are shown
    int age;
    bool now_known;
    PixelRect now;
    bool in_part;
    PixelRect area;
};

constexpr PixelRect A{10, 20, 30, 40}, B{25, 5, 60, 35}, C{0, 0, 5, 5}, NONE{0, 0, 0, 0};
const AreaCase kAreaCases[] = {
    {"last frame", {{true, A}}, false, 1, true, B, true, {10, 5, 60, 40}},
    {"two frames back", {{true, A}, {true, C}}, false, 2, true, B, true, {10, 5, 60, 40}},
    {"last of two", {{true, A}, {true, C}}, false, 1, true, B, true, {0, 0, 60, 35}},
    {"age unknown", {{true, A}}, false, 0, true, B, false, NONE},
    {"older than shown", {{true, A}}, false, 2, true, B, false, NONE},
    {"that frame's box unknown", {{false, A}, {true, C}}, false, 2, true, B, false, NONE},
    {"this frame's box unknown", {{true, A}}, false, 1, false, B, false, NONE},
    {"forgotten", {{true, A}}, true, 1, true, B, false, NONE},
    {"negative age", {{true, A}}, false, -1, true, B, false, NONE},
};

TEST(RedrawArea, UnionOfTheTwoFramesBoxesOrWhole) {
    for (const AreaCase& c : kAreaCases) {
        RedrawArea area;
        for (const Shown& s : c.shown) area.Shown(s.known, s.box);
        if (c.forget_after) area.Forget();
        PixelRect got = NONE;
        EXPECT_EQ(area.Area(c.age, c.now_known, c.now, &got), c.in_part) << c.name;
        if (c.in_part) {
            EXPECT_TRUE(got == c.area) << c.name << ": " << got.x0 << "," << got.y0 << " " << got.x1 << "," << got.y1;
        }
    }
}

TEST(RedrawArea, KeepsTheLastFramesOnly) {
    RedrawArea area;
    for (int k = 0; k < RedrawArea::kKept + 3; ++k) area.Shown(true, PixelRect{k, k, k + 1, k + 1});
    PixelRect got{};
    // The newest frame is kKept + 2; `age` frames back is kKept + 3 - age.
    for (int age = 1; age <= RedrawArea::kKept; ++age) {
        ASSERT_TRUE(area.Area(age, true, PixelRect{100, 100, 101, 101}, &got)) << age;
        EXPECT_EQ(got.x0, RedrawArea::kKept + 3 - age) << age;
    }
    EXPECT_FALSE(area.Area(RedrawArea::kKept + 1, true, PixelRect{100, 100, 101, 101}, &got));
}

TEST(RedrawArea, PixelsOfABoxCoverItsEdges) {
    const PixelRect r = pixels_of(view_geometry::ScreenBox{1.5, -2.25, 10.0, 7.75});
    EXPECT_TRUE(r == (PixelRect{1, -3, 11, 9})) << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
    const PixelRect far = pixels_of(view_geometry::ScreenBox{-1e30, -1e30, 1e30, 1e30});
    EXPECT_LE(far.x0, -1000000);
    EXPECT_GE(far.x1, 1000000);
}

}  // namespace
