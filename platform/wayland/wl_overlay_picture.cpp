/*
 * Paints rectangles in one colour over a background of another, into a pixel vector returned by
 * value.
 */
#include "platform/wayland/wl_overlay_picture.h"

#include <algorithm>

namespace {
constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;
}  // namespace

TextPicture paint_overlay(int width, int height, const std::vector<GlyphRect>& rects) {
    TextPicture pic;
    pic.width = std::max(width, 0);
    pic.height = std::max(height, 0);
    pic.pixels.assign(size_t(pic.width) * size_t(pic.height), kPaper);
    for (const GlyphRect& r : rects) {
        // Clipped on both sides: x -3 with width 10 fills columns 0 to 6. A rectangle wholly
        // outside gives left >= right or no rows and paints nothing.
        const int left = std::max(r.x, 0), right = std::min(r.x + r.width, pic.width);
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, pic.height); ++y)
            if (left < right)
                std::fill(pic.pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(pic.width) + size_t(left)),
                          pic.pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(pic.width) + size_t(right)), kInk);
    }
    return pic;
}
