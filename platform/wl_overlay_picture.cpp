/*
 * Rasterises lines of text into a 32-bit picture whose size follows from the column count and the
 * number of lines: the whole is filled black, then each glyph rectangle is painted white.
 */
#include "platform/wl_overlay_picture.h"

#include <algorithm>

namespace {
constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;
}  // namespace

TextPicture render_text(const std::vector<std::string>& lines, int columns, int scale, int inset) {
    scale = std::max(scale, 1);
    inset = std::max(inset, 0);
    columns = std::max(columns, 0);
    TextPicture pic;
    pic.width = 2 * inset + columns * kOverlayCellWidth * scale;
    pic.height = 2 * inset + int(lines.size()) * kOverlayCellHeight * scale;
    pic.pixels.assign(size_t(pic.width) * size_t(pic.height), kPaper);
    for (size_t line = 0; line < lines.size(); ++line) {
        // The picture's width comes from `columns` alone, so a longer line is cut before its
        // rectangles are made.
        const std::string text = lines[line].substr(0, size_t(columns));
        const int top = inset + int(line) * kOverlayCellHeight * scale;
        for (const GlyphRect& r : text_rects(text, scale))
            for (int y = r.y; y < r.y + r.height; ++y)
                std::fill_n(pic.pixels.begin() + std::ptrdiff_t(size_t(top + y) * size_t(pic.width) + size_t(inset + r.x)),
                            r.width, kInk);
    }
    return pic;
}
