// A small built-in bitmap font, 5 x 7 pixels a character, for the
// frame-rate overlay: it needs no font server (X's core fonts; Wayland
// has none) and scales by whole pixels with the window.  It
// holds what the overlay writes: the digits, "FPS", "Load", ':', '.', '%'
// and the space.  Text comes out as filled rectangles at a whole-number
// scale, for whatever draws them (X rectangles, GL, a shared-memory
// buffer).  Free of any window system.
#ifndef QUINDLE_PLATFORM_GL_BITMAP_FONT_H
#define QUINDLE_PLATFORM_GL_BITMAP_FONT_H

#include <string>
#include <vector>

// The font's cell: 5 x 7 pixels, and one pixel between two characters.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

struct GlyphRect {
    int x, y, width, height;  // pixels, from the text's top-left corner
};
inline bool operator==(const GlyphRect& a, const GlyphRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// True when the font has a glyph for `c` (the space included).
bool font_has(char c);
// The rectangles that draw `text` with `scale` x `scale` screen pixels a
// font pixel (scale below 1 counts as 1): one a run of lit font pixels in a
// row, the first character's cell at (0, 0), each next one kGlyphAdvance
// font pixels on.  A character the font lacks leaves its cell empty.
std::vector<GlyphRect> text_rects(const std::string& text, int scale);
// The size of `text` drawn so, in pixels (0 wide when it is empty).
int text_width(const std::string& text, int scale);
int text_height(int scale);

#endif
