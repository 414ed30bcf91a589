// The frame-rate overlay's layout: its text grows with the window (at least
// a thirtieth of a 1080-line window's height) and still fits a 320 x 240
// preview, it sits in the bottom-left corner, it gives way to the cube's
// part of the window, and its two lines come out where the box says.
#include "platform/gl/frame_overlay.h"
#include "platform/gl/overlay_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The lit rows and columns of some rectangles: their bounding box.
struct Extent {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int height() const { return bottom - top + 1; }
};
Extent extent(const std::vector<GlyphRect>& rects) {
    Extent e;
    for (const GlyphRect& r : rects) {
        e.left = std::min(e.left, r.x);
        e.top = std::min(e.top, r.y);
        e.right = std::max(e.right, r.x + r.width - 1);
        e.bottom = std::max(e.bottom, r.y + r.height - 1);
    }
    return e;
}

// The widest lines the overlay shows.
const std::string kFirst = fps_line(1000.0), kSecond = load_line(1500.0);

struct SizeCase {
    int width, height;
    int min_text_height;  // the least the two lines' ink may measure
};
const SizeCase kSizeCases[] = {
    {320, 240, 16},     // a preview: both lines in the plain font
    {1024, 768, 1},     // XScreenSaver's small window
    {1920, 1080, 36},   // a thirtieth of the height
    {1080, 1920, 36},   // the same monitor turned
    {3840, 2160, 72},
    {200, 100, 16},     // smaller than any preview: never below the plain font
};

TEST(OverlayLayout, TextGrowsWithTheWindowAndFitsIt) {
    int last_height = 0;
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const OverlayBox box = overlay_box(c.width, c.height, nullptr);
        const Extent ink = extent(overlay_text_rects(box.scale, kFirst, kSecond));
        EXPECT_EQ(ink.height(), overlay_text_height(box.scale));
        EXPECT_GE(ink.height(), c.min_text_height);
        // Inside the box, the box inside the window's bottom-left corner.
        EXPECT_GE(ink.left, 1);
        EXPECT_GE(ink.top, 1);
        EXPECT_LT(ink.right, box.width - 1);
        EXPECT_LT(ink.bottom, box.height - 1);
        EXPECT_EQ(box.x, 0);
        EXPECT_EQ(box.y + box.height, c.height);
        if (c.width >= 320 && c.height >= 240) {
            EXPECT_LE(box.width, c.width / 3) << "a corner, not a banner";
            EXPECT_LE(box.height, c.height / 8);
        }
        if (c.width == 1920 && c.height == 1080) last_height = ink.height();
    }
    // Twice the window's height, twice the text.
    EXPECT_EQ(overlay_text_height(overlay_box(3840, 2160, nullptr).scale), 2 * last_height);
}

// The cube's part of the window as rectangles the overlay must keep clear.
struct ClearCase {
    const char* name;
    int width, height;
    BRect cube;
    int scale;   // the scale it gets
    bool clear;  // whether it then stays off the cube
};
const ClearCase kClearCases[] = {
    {"far from the corner", 1920, 1080, BRect(556, 138, 1361, 943), 3, true},
    {"reaching into scale 3's box", 1920, 1080, BRect(200, 138, 1700, 1014), 2, true},
    {"reaching into every box but scale 1's", 1920, 1080, BRect(100, 100, 1800, 1050), 1, true},
    {"over the whole window", 1080, 720, BRect(0, 0, 1079, 719), 1, false},
};

TEST(OverlayLayout, GivesWayToTheCube) {
    for (const ClearCase& c : kClearCases) {
        SCOPED_TRACE(c.name);
        const OverlayBox box = overlay_box(c.width, c.height, &c.cube);
        EXPECT_EQ(box.scale, c.scale);
        EXPECT_EQ(box, overlay_box_at(c.scale, c.height)) << "still in the corner";
        const bool clear = box.x + box.width <= int(c.cube.left) || box.y > int(c.cube.bottom);
        EXPECT_EQ(clear, c.clear);
    }
    // Nothing to keep clear: the window's own scale.
    EXPECT_EQ(overlay_box(1920, 1080, nullptr), overlay_box_at(3, 1080));
    EXPECT_EQ(overlay_box(1080, 720, nullptr).scale, 2);
}

TEST(OverlayLayout, LinesStandOneAboveTheOther) {
    for (int scale : {1, 3, 6}) {
        SCOPED_TRACE(scale);
        const std::vector<GlyphRect> both = overlay_text_rects(scale, "FPS: 30.0", "Load: 12.3%");
        const std::vector<GlyphRect> first = overlay_text_rects(scale, "FPS: 30.0", "");
        const std::vector<GlyphRect> second = overlay_text_rects(scale, "", "Load: 12.3%");
        ASSERT_EQ(both.size(), first.size() + second.size());
        const Extent a = extent(first), b = extent(second);
        EXPECT_EQ(a.top, kOverlayInset * scale);
        EXPECT_EQ(a.left, kOverlayInset * scale);
        EXPECT_EQ(b.top - a.bottom - 1, kOverlayLineGap * scale) << "the gap between the lines";
        // Each line is the font's text, moved by the inset.
        std::vector<GlyphRect> plain = text_rects("FPS: 30.0", scale);
        for (GlyphRect& r : plain) {
            r.x += kOverlayInset * scale;
            r.y += kOverlayInset * scale;
        }
        EXPECT_EQ(first, plain);
    }
    // A line longer than the box holds is cut at its last column.
    EXPECT_EQ(overlay_text_rects(1, "88888888888888888", ""), overlay_text_rects(1, "88888888888888", ""));
}

}  // namespace
