/*
 * Turns lines of text into a pixel picture using glyphs stored as rows of characters. render_text
 * sizes the picture from the column and line counts, fills it with the paper colour, then looks up
 * each character through glyph_rows and paints its lit font pixels as squares of ink.
 */
#include "platform/bitmap_font.h"

#include <algorithm>

namespace {

constexpr uint32_t kInk = 0xffffffff;
constexpr uint32_t kPaper = 0xff000000;
constexpr int kGlyphRows = 7;
constexpr int kGlyphColumns = 5;

// In a row, '#' is a lit font pixel and anything else is unlit. Every row needs kGlyphColumns
// characters, because render_text reads that many without checking the length.
struct Glyph {
    char c;
    const char* rows[kGlyphRows];
};

constexpr Glyph kGlyphs[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
};
// A hollow box, drawn for a character that has no glyph, so that it shows up instead of vanishing.
constexpr Glyph kUnknown = {'?', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}};

}  // namespace

// The match is exact, case included: 'a' has a glyph, while 'A' gets the box. The rows returned
// are static data, so the caller may keep the pointer and must not free it.
const char* const* glyph_rows(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.rows;
    return kUnknown.rows;
}

TextPicture render_text(const std::vector<std::string>& lines, int columns, int scale, int inset) {
    scale = std::max(scale, 1);
    inset = std::max(inset, 0);
    // A negative count would make the width negative and, once cast to size_t, the pixel buffer
    // enormous.
    columns = std::max(columns, 0);
    TextPicture pic;
    pic.width = 2 * inset + columns * kGlyphCellWidth * scale;
    pic.height = 2 * inset + int(lines.size()) * kGlyphCellHeight * scale;
    pic.pixels.assign(size_t(pic.width) * size_t(pic.height), kPaper);
    for (size_t line = 0; line < lines.size(); ++line) {
        // Text beyond the given columns is cut off; a shorter line leaves the rest of its cells as
        // paper.
        for (int col = 0; col < columns && col < int(lines[line].size()); ++col) {
            const char* const* rows = glyph_rows(lines[line][size_t(col)]);
            const int left = inset + col * kGlyphCellWidth * scale;
            const int top = inset + int(line) * kGlyphCellHeight * scale;
            for (int gy = 0; gy < kGlyphRows; ++gy)
                for (int gx = 0; gx < kGlyphColumns; ++gx) {
                    if (rows[gy][gx] != '#') continue;
                    // One font pixel becomes a scale x scale square. At scale 2, the pixel gx = 3,
                    // gy = 1 fills x from left + 6 to left + 7 and y from top + 2 to top + 3.
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            pic.pixels[size_t(top + gy * scale + sy) * size_t(pic.width) +
                                       size_t(left + gx * scale + sx)] = kInk;
                }
        }
    }
    return pic;
}
