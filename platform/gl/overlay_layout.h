// Where the frame-rate overlay sits in a window and what it draws: its box
// in the bottom-left corner, the scale of its text (which grows with the
// window) and the rectangles of its two lines in the built-in bitmap font.
// Free of any window system: a back end fills the box black and the
// rectangles white.
#ifndef QUINDLE_PLATFORM_GL_OVERLAY_LAYOUT_H
#define QUINDLE_PLATFORM_GL_OVERLAY_LAYOUT_H

#include "platform/gl/bitmap_font.h"
#include "platform/kits/defs.h"

#include <string>
#include <vector>

// The characters a line holds ("Load: 1500.0%" on fifteen busy cores);
// longer lines are cut.
constexpr int kOverlayColumns = 14;
// Font pixels between the two lines and around the text.
constexpr int kOverlayLineGap = 2;
constexpr int kOverlayInset = 3;
// Window pixels (of its shorter side) per step of the text's scale: one
// font pixel is one screen pixel up to 719 pixels, three at 1080, six at
// 2160.
constexpr int kOverlayPixelsPerScale = 360;

// The overlay's box in a window, in window pixels, and its text's scale.
struct OverlayBox {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;
};
inline bool operator==(const OverlayBox& a, const OverlayBox& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.scale == b.scale;
}

// The scale the text has in a width x height window when nothing limits
// it: one step per kOverlayPixelsPerScale of the shorter side, at least 1.
int overlay_scale(int width, int height);
// The box of an overlay at `scale`, in the bottom-left corner of a window
// `window_height` pixels high.
OverlayBox overlay_box_at(int scale, int window_height);
// The overlay's box in a width x height window: overlay_scale's, made
// smaller step by step while the box would cover part of `keep_clear` (the
// cube's part of the window, inclusive; null: nothing to keep clear).  A
// window too small for even scale 1 to stay clear gets scale 1.
OverlayBox overlay_box(int width, int height, const BRect* keep_clear);
// The height of the two lines' ink at `scale`, from the top of the first
// to the bottom of the second.
int overlay_text_height(int scale);
// The rectangles that draw the two lines in a box at `scale`, in the box's
// own coordinates (inset included).
std::vector<GlyphRect> overlay_text_rects(int scale, const std::string& first, const std::string& second);

#endif
