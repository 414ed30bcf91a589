// The frame-rate overlay's picture on Wayland: the shared layout's
// rectangles, white, on black, and nothing else.
#include "platform/gl/overlay_layout.h"
#include "platform/wayland/wl_overlay_picture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;

TEST(OverlayPicture, PaintsTheLayoutsRectanglesWhiteOnBlack) {
    for (int scale : {1, 2, 3, 6}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const OverlayBox box = overlay_box_at(scale, 1080);
        const std::vector<GlyphRect> rects = overlay_text_rects(scale, "FPS: 30.0", "Load: 12.3%");
        const TextPicture pic = paint_overlay(box.width, box.height, rects);
        ASSERT_EQ(pic.width, box.width);
        ASSERT_EQ(pic.height, box.height);
        ASSERT_EQ(pic.pixels.size(), size_t(box.width) * size_t(box.height));
        // Each pixel is white exactly where a rectangle covers it.
        std::vector<bool> covered(pic.pixels.size(), false);
        for (const GlyphRect& r : rects)
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) covered[size_t(y) * size_t(pic.width) + size_t(x)] = true;
        size_t wrong = 0;
        for (size_t i = 0; i < pic.pixels.size(); ++i) wrong += pic.pixels[i] != (covered[i] ? kInk : kPaper);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(OverlayPicture, LeavesOutWhatLiesOutsideIt) {
    const std::vector<GlyphRect> rects = {{-2, -2, 4, 4}, {8, 8, 10, 10}, {20, 0, 3, 3}};
    const TextPicture pic = paint_overlay(10, 10, rects);
    size_t white = 0;
    for (uint32_t p : pic.pixels) white += p == kInk;
    EXPECT_EQ(white, 4u + 4u);  // the corners of the first two that fall inside
    EXPECT_EQ(pic.at(0, 0), kInk);
    EXPECT_EQ(pic.at(9, 9), kInk);
    EXPECT_EQ(pic.at(5, 5), kPaper);
    EXPECT_TRUE(paint_overlay(0, 0, rects).pixels.empty());
}

}  // namespace
