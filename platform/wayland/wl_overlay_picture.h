// The frame-rate overlay as a picture for a shared-memory buffer: the
// shared layout's rectangles (platform/overlay_layout.h) white on black.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_OVERLAY_PICTURE_H
#define QUINDLE_PLATFORM_WAYLAND_WL_OVERLAY_PICTURE_H

#include "platform/gl/bitmap_font.h"

#include <cstdint>
#include <vector>

// An XRGB picture, row 0 at the top.
struct TextPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A width x height picture, black (0xff000000) but for `rects`, white
// (0xffffffff); the parts of rectangles outside it are left out.
TextPicture paint_overlay(int width, int height, const std::vector<GlyphRect>& rects);

#endif
