// A small built-in bitmap font for the frame-rate overlay where no font
// server exists (Wayland): 5 x 7 glyphs of the characters its lines use,
// drawn white on black into a pixel buffer, scaled by whole pixels.
#ifndef QUINDLE_PLATFORM_BITMAP_FONT_H
#define QUINDLE_PLATFORM_BITMAP_FONT_H

#include <cstdint>
#include <string>
#include <vector>

// A glyph's cell in font pixels: 5 x 7 dots and a gap of one column and
// two rows.
constexpr int kGlyphCellWidth = 6;
constexpr int kGlyphCellHeight = 9;

// An XRGB picture, row 0 at the top.
struct TextPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The 7 rows of the glyph for `c` (5 characters each, '#' a dot, '.'
// none): digits, "FPS: " and "Load%." have their own; every other
// character shows as a hollow box.
const char* const* glyph_rows(char c);

// The lines in `columns` cells each (longer ones cut, shorter ones padded
// with blanks), each font pixel `scale` x `scale` screen pixels, with
// `inset` black pixels around: white (0xffffffff) dots on black
// (0xff000000).
TextPicture render_text(const std::vector<std::string>& lines, int columns, int scale, int inset);

#endif
