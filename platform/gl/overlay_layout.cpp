/*
 * Works out the overlay's geometry from window size and font measures, drawing nothing itself.
 * overlay_box starts at the scale overlay_scale gives and steps down while the box is in the way.
 * The scale of the box it returns is the one to pass to overlay_text_rects, so that insets and
 * lines match the box.
 */
#include "platform/gl/overlay_layout.h"

#include <algorithm>

namespace {

// True when the box shares a pixel with the inclusive rectangle `r`.
bool covers(const OverlayBox& box, const BRect& r) {
    // The rectangle's right and bottom belong to it, while x + width is one past the box: hence <=
    // here and < there.
    return box.x <= int(r.right) && int(r.left) < box.x + box.width && box.y <= int(r.bottom) &&
           int(r.top) < box.y + box.height;
}

}  // namespace

int overlay_scale(int width, int height) { return std::max(1, std::min(width, height) / kOverlayPixelsPerScale); }

OverlayBox overlay_box_at(int scale, int window_height) {
    OverlayBox box;
    box.scale = std::max(1, scale);
    const int inset = kOverlayInset * box.scale;
    // Measured on a full line of spaces, so the width depends on the scale and not on the text
    // shown.
    box.width = 2 * inset + text_width(std::string(kOverlayColumns, ' '), box.scale);
    box.height = 2 * inset + overlay_text_height(box.scale);
    box.x = 0;
    // Negative when the box is taller than the window.
    box.y = window_height - box.height;
    return box;
}

OverlayBox overlay_box(int width, int height, const BRect* keep_clear) {
    OverlayBox box = overlay_box_at(overlay_scale(width, height), height);
    while (keep_clear && box.scale > 1 && covers(box, *keep_clear)) box = overlay_box_at(box.scale - 1, height);
    return box;
}

int overlay_text_height(int scale) { return 2 * text_height(scale) + kOverlayLineGap * std::max(1, scale); }

std::vector<GlyphRect> overlay_text_rects(int scale, const std::string& first, const std::string& second) {
    scale = std::max(1, scale);
    const int inset = kOverlayInset * scale;
    const int line_step = text_height(scale) + kOverlayLineGap * scale;
    std::vector<GlyphRect> out;
    const std::string* lines[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        for (GlyphRect r : text_rects(lines[i]->substr(0, kOverlayColumns), scale)) {
            r.x += inset;
            r.y += inset + i * line_step;
            out.push_back(r);
        }
    }
    return out;
}
