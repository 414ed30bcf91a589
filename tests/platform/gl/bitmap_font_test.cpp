// The built-in bitmap font: every character the overlay writes has a
// glyph, glyphs come out as the rectangles of their lit runs at the scale
// asked for, and text is laid out cell after cell.
#include "platform/gl/bitmap_font.h"
#include "platform/gl/frame_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rectangles drawn into a width x height picture of '#' and '.', one
// string a row.
std::vector<std::string> paint(const std::vector<GlyphRect>& rects, int width, int height) {
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
    for (const GlyphRect& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    EXPECT_EQ(rows[size_t(y)][size_t(x)], '.') << "rectangles overlap at " << x << ", " << y;
                    rows[size_t(y)][size_t(x)] = '#';
                }
    return rows;
}

struct PictureCase {
    std::string text;
    int scale;
    std::vector<std::string> picture;
};
const PictureCase kPictureCases[] = {
    {"0", 1, {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {"%", 1, {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {"1.", 1,
     {"..#........", ".##........", "..#........", "..#........", "..#........", "..#....##..", ".###...##.."}},
    {"L", 2,
     {"##........", "##........", "##........", "##........", "##........", "##........", "##........",
      "##........", "##........", "##........", "##........", "##........", "##########", "##########"}},
};

TEST(BitmapFont, GlyphsAtTheirScale) {
    for (const PictureCase& c : kPictureCases) {
        SCOPED_TRACE("\"" + c.text + "\" at " + std::to_string(c.scale));
        const int width = text_width(c.text, c.scale), height = text_height(c.scale);
        ASSERT_EQ(width, int(c.picture[0].size()));
        ASSERT_EQ(height, int(c.picture.size()));
        EXPECT_EQ(paint(text_rects(c.text, c.scale), width, height), c.picture);
    }
}

TEST(BitmapFont, EveryCharacterOfTheOverlayHasAGlyph) {
    for (const std::string& line : {fps_line(1234567890.5), load_line(12.3)})
        for (char c : line) EXPECT_TRUE(font_has(c)) << "'" << c << "' in " << line;
    EXPECT_FALSE(font_has('x'));
    EXPECT_FALSE(font_has('\n'));
}

TEST(BitmapFont, LayoutAndScale) {
    EXPECT_EQ(text_width("", 3), 0);
    EXPECT_EQ(text_width("FPS: 30.0", 1), 9 * kGlyphAdvance - 1);
    EXPECT_EQ(text_width("FPS: 30.0", 3), 3 * (9 * kGlyphAdvance - 1));
    EXPECT_EQ(text_height(4), 28);
    EXPECT_EQ(text_rects("8", 0), text_rects("8", 1)) << "a scale below 1 counts as 1";
    // A character the font lacks keeps its cell: what follows stands where
    // it would.
    std::vector<GlyphRect> shifted = text_rects("1", 2);
    for (GlyphRect& r : shifted) r.x += 2 * kGlyphAdvance;
    EXPECT_EQ(text_rects("x1", 2), shifted);
    EXPECT_TRUE(text_rects("   ", 5).empty());
    // Each rectangle is a scale-high run inside its character's cell.
    for (const GlyphRect& r : text_rects("Load: 12.3%", 3)) {
        EXPECT_EQ(r.height, 3);
        EXPECT_EQ(r.y % 3, 0);
        EXPECT_EQ(r.x % 3, 0);
        EXPECT_LE(r.x % (3 * kGlyphAdvance) + r.width, 3 * kGlyphWidth) << "within its cell";
    }
}

}  // namespace
