// The frame-rate overlay's picture on Wayland: the lines laid out cell by
// cell in the built-in font, scaled, inset and cut as promised.
#include "platform/wl_overlay_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;

// The picture the font's rectangles make for one line at scale 1.
std::vector<std::string> font_dots(const std::string& text) {
    std::vector<std::string> rows(size_t(kGlyphHeight), std::string(text.size() * kGlyphAdvance, '.'));
    for (const GlyphRect& r : text_rects(text, 1))
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

// The same rows read back from a picture: the first pixel of each font
// pixel of line `line`, `chars` characters wide.
std::vector<std::string> picture_dots(const TextPicture& pic, int line, size_t chars, int scale, int inset) {
    std::vector<std::string> rows;
    for (int fy = 0; fy < kGlyphHeight; ++fy) {
        std::string row;
        for (int fx = 0; fx < int(chars) * kGlyphAdvance; ++fx) {
            const int x = inset + fx * scale, y = inset + (line * kOverlayCellHeight + fy) * scale;
            row += pic.at(x, y) == kInk ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(OverlayPicture, LinesAreTheFontsDotsAtEveryScaleAndInset) {
    const std::vector<std::string> lines = {"FPS: 30.0", "Load: 12.3%"};
    for (int scale : {1, 2, 3, 5}) {
        for (int inset : {0, 6}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", inset " + std::to_string(inset));
            const int columns = 14;
            const TextPicture pic = render_text(lines, columns, scale, inset);
            ASSERT_EQ(pic.width, 2 * inset + columns * kOverlayCellWidth * scale);
            ASSERT_EQ(pic.height, 2 * inset + 2 * kOverlayCellHeight * scale);
            ASSERT_EQ(pic.pixels.size(), size_t(pic.width) * size_t(pic.height));
            size_t ink = 0;
            for (size_t line = 0; line < lines.size(); ++line) {
                EXPECT_EQ(picture_dots(pic, int(line), lines[line].size(), scale, inset), font_dots(lines[line]))
                    << "line " << line;
                for (const GlyphRect& r : text_rects(lines[line], scale)) ink += size_t(r.width) * size_t(r.height);
            }
            // Nothing but the glyphs is white: every font pixel is a whole
            // scale x scale block, the inset and the gaps are black.
            size_t white = 0;
            for (uint32_t p : pic.pixels) {
                white += p == kInk;
                EXPECT_TRUE(p == kInk || p == kPaper);
            }
            EXPECT_EQ(white, ink);
            for (int x = 0; x < pic.width; ++x)
                for (int y = 0; y < inset; ++y) EXPECT_EQ(pic.at(x, y), kPaper);
        }
    }
}

TEST(OverlayPicture, CutsLinesLongerThanItsColumns) {
    const TextPicture cut = render_text({"Load: 1500.0%"}, 4, 2, 1);
    const TextPicture whole = render_text({"Load"}, 4, 2, 1);
    EXPECT_EQ(cut.width, 2 + 4 * kOverlayCellWidth * 2);
    EXPECT_EQ(cut.pixels, whole.pixels);
    const TextPicture none = render_text({}, 14, 2, 6);
    EXPECT_EQ(none.height, 12);
}

}  // namespace
