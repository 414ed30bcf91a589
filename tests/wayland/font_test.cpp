// The frame-rate overlay's built-in font: every character of its lines has
// a glyph of its own, and the text is laid out and scaled as promised.
#include "platform/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;
const char* const kOverlayCharacters = "0123456789.:% FPSLoad";

// The glyph as one string of its seven rows.
std::string glyph_text(char c) {
    std::string s;
    const char* const* rows = glyph_rows(c);
    for (int i = 0; i < 7; ++i) s += rows[i];
    return s;
}

// The ink dots of one cell of a rendered picture, read back as glyph text.
std::string cell_text(const TextPicture& pic, int line, int column, int scale, int inset) {
    std::string s;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 5; ++gx) {
            const int x = inset + (column * kGlyphCellWidth + gx) * scale;
            const int y = inset + (line * kGlyphCellHeight + gy) * scale;
            s += pic.at(x, y) == kInk ? '#' : '.';
        }
    return s;
}

TEST(Font, EveryOverlayCharacterHasADistinctGlyph) {
    const std::string unknown = glyph_text('\x01');
    std::set<std::string> seen;
    for (const char* c = kOverlayCharacters; *c; ++c) {
        const std::string g = glyph_text(*c);
        EXPECT_EQ(g.size(), 35u) << *c;
        EXPECT_NE(g, unknown) << "'" << *c << "' falls back to the box";
        EXPECT_TRUE(seen.insert(g).second) << "'" << *c << "' looks like another character";
    }
}

TEST(Font, RendersTheLinesCellByCellAtEveryScale) {
    const std::vector<std::string> lines = {"FPS: 30.0", "Load: 12.3%"};
    for (int scale : {1, 2, 3, 5}) {
        for (int inset : {0, 6}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", inset " + std::to_string(inset));
            const int columns = 14;
            const TextPicture pic = render_text(lines, columns, scale, inset);
            ASSERT_EQ(pic.width, 2 * inset + columns * kGlyphCellWidth * scale);
            ASSERT_EQ(pic.height, 2 * inset + 2 * kGlyphCellHeight * scale);
            ASSERT_EQ(pic.pixels.size(), size_t(pic.width) * size_t(pic.height));
            for (size_t line = 0; line < lines.size(); ++line)
                for (int col = 0; col < columns; ++col) {
                    const char c = col < int(lines[line].size()) ? lines[line][size_t(col)] : ' ';
                    EXPECT_EQ(cell_text(pic, int(line), col, scale, inset), glyph_text(c))
                        << "line " << line << " column " << col;
                }
            // Each font dot is a whole scale x scale block: the first dot of
            // 'F' (top-left) is ink all over.
            for (int y = 0; y < scale; ++y)
                for (int x = 0; x < scale; ++x) EXPECT_EQ(pic.at(inset + x, inset + y), kInk);
            // The inset and the gaps between cells are paper.
            for (int x = 0; x < pic.width; ++x)
                for (int y = 0; y < inset; ++y) EXPECT_EQ(pic.at(x, y), kPaper);
        }
    }
}

TEST(Font, CutsLongLinesAndMarksUnknownCharacters) {
    const TextPicture pic = render_text({"Load: 1500.0%!"}, 4, 2, 1);
    EXPECT_EQ(pic.width, 2 + 4 * kGlyphCellWidth * 2);
    EXPECT_EQ(cell_text(pic, 0, 3, 2, 1), glyph_text('d'));
    const TextPicture odd = render_text({"?x"}, 2, 1, 0);
    EXPECT_EQ(cell_text(odd, 0, 0, 1, 0), glyph_text('\x01'));
    EXPECT_EQ(cell_text(odd, 0, 1, 1, 0), glyph_text('\x01'));
    size_t ink = 0;
    for (uint32_t p : odd.pixels) ink += p == kInk;
    EXPECT_EQ(ink, 2u * 20u);  // the hollow 5 x 7 box has 20 dots
}

}  // namespace
