// The frame-rate overlay's lines as a picture for a shared-memory buffer:
// white text in the built-in bitmap font on black, scaled by whole pixels.
#ifndef QUINDLE_PLATFORM_WL_OVERLAY_PICTURE_H
#define QUINDLE_PLATFORM_WL_OVERLAY_PICTURE_H

#include "platform/bitmap_font.h"

#include <cstdint>
#include <string>
#include <vector>

// A line's cell in font pixels: a glyph's advance, and its height with two
// rows between lines.
constexpr int kOverlayCellWidth = kGlyphAdvance;
constexpr int kOverlayCellHeight = kGlyphHeight + 2;

// An XRGB picture, row 0 at the top.
struct TextPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The lines in `columns` cells each (longer ones cut), each font pixel
// `scale` x `scale` screen pixels (at least 1), with `inset` black pixels
// around: white (0xffffffff) on black (0xff000000).
TextPicture render_text(const std::vector<std::string>& lines, int columns, int scale, int inset);

#endif
