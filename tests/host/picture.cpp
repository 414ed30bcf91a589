/*
 * Judges screenshots by sorting each pixel into a colour class and counting. shade_of is the base:
 * census adds up its classes over a rectangle, and black_area looks for solid blocks of its black.
 * shows_cube and uncovered both work from a finished census, which for uncovered must come from
 * the same picture, as its box is used as pixel coordinates.
 */
#include "picture.h"

#include <algorithm>
#include <vector>

namespace {
// A sticker colour must cover this share of the pixels counted.
constexpr double kStickerShare = 0.002;
constexpr double kBlackShare = 0.4;
}  // namespace

Shade shade_of(const Rgb& p) {
    const int r = p.r, g = p.g, b = p.b;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi < 40) return kBlack;
    if (lo > 110 && hi - lo < 60) return kWhite;
    if (hi < 60 || hi - lo < 40) return kOther;
    // With red on top, green decides the shade: for r = 200 and little blue, g = 60 is red (below
    // 70), g = 100 is orange (below 150) and g = 160 is yellow.
    if (r == hi) {
        if (b > r / 2) return kOther;
        if (g < r * 35 / 100) return kRed;
        if (g < r * 75 / 100) return kOrange;
        return kYellow;
    }
    if (g == hi && r < g * 3 / 4 && b < g * 3 / 4) return kGreen;
    if (g == hi && r >= g * 3 / 4 && b < r / 2) return kYellow;
    if (b == hi && r < b * 3 / 5) return kBlue;
    return kOther;
}

int Census::sticker_colours(size_t min_pixels) const {
    int n = 0;
    for (Shade s : {kRed, kYellow, kOrange, kWhite, kBlue, kGreen})
        if (count[s] >= min_pixels) ++n;
    return n;
}

Census census(const Image& img, int x0, int y0, int x1, int y1) {
    Census c;
    if (x1 < 0) x1 = img.width;
    if (y1 < 0) y1 = img.height;
    for (int y = std::max(0, y0); y < std::min(y1, img.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, img.width); ++x) {
            const Shade s = shade_of(img.at(x, y));
            ++c.count[s];
            ++c.total;
            // Black and unclassed pixels count towards the total but must not stretch the box,
            // which is to fit the stickers alone.
            if (s == kBlack || s == kOther) continue;
            if (c.left < 0 || x < c.left) c.left = x;
            if (c.top < 0 || y < c.top) c.top = y;
            c.right = std::max(c.right, x);
            c.bottom = std::max(c.bottom, y);
        }
    return c;
}

bool shows_cube(const Census& c) {
    // At 640x480, 307200 pixels, black must exceed 122880 and a colour needs 614 to count. An
    // empty census has a black share of 0 and fails.
    return c.fraction(kBlack) > kBlackShare && c.sticker_colours(size_t(double(c.total) * kStickerShare)) >= 3;
}

size_t uncovered(const Image& shot, const Census& c) {
    constexpr int kMargin = 40;
    size_t n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            // Without a sticker the box is unset (left is -1), so no pixel is excused.
            const bool near_cube = c.left >= 0 && x >= c.left - kMargin && x <= c.right + kMargin &&
                                   y >= c.top - kMargin && y <= c.bottom + kMargin;
            const Rgb& p = shot.at(x, y);
            if (!near_cube && (p.r | p.g | p.b) != 0) ++n;
        }
    return n;
}

PixelBox black_area(const Image& img, int x0, int y0, int x1, int y1) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = x1 < 0 ? img.width : std::min(x1, img.width);
    y1 = y1 < 0 ? img.height : std::min(y1, img.height);
    if (x1 <= x0 || y1 <= y0) return PixelBox{};
    // A pixel of a black area, not of a dark glyph or mark: the centre of
    // a square of black pixels kReach each way, counted with a table of
    // the black pixels above and left of each point.
    constexpr int kReach = 4;
    const int w = x1 - x0, h = y1 - y0;
    // The extra row and column of zeros let the sums below reach the picture's edge without a
    // special case.
    std::vector<int> sum(size_t(w + 1) * size_t(h + 1), 0);
    auto at = [&](int x, int y) -> int& { return sum[size_t(y) * size_t(w + 1) + size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) + (shade_of(img.at(x0 + x, y0 + y)) == kBlack);
    constexpr int kSide = 2 * kReach + 1;
    // Starts inside out, so the first hit sets all four sides and no hit leaves right below left.
    PixelBox b{x1, y1, x0, y0};
    for (int y = kReach; y + kReach < h; ++y)
        for (int x = kReach; x + kReach < w; ++x) {
            // Four corners of the table give the black count of a 9x9 square, so only n = 81
            // passes.
            const int n = at(x + kReach + 1, y + kReach + 1) - at(x - kReach, y + kReach + 1) -
                          at(x + kReach + 1, y - kReach) + at(x - kReach, y - kReach);
            if (n != kSide * kSide) continue;
            b.left = std::min(b.left, x0 + x);
            b.top = std::min(b.top, y0 + y);
            b.right = std::max(b.right, x0 + x + 1);
            b.bottom = std::max(b.bottom, y0 + y + 1);
        }
    return b.right > b.left ? b : PixelBox{};
}

Image part_of(const Image& img, const PixelBox& box) {
    Image part;
    // Clipping comes first, so a box outside the image gives width or height 0 and no pixels.
    const int left = std::max(0, box.left), top = std::max(0, box.top);
    part.width = std::max(0, std::min(box.right, img.width) - left);
    part.height = std::max(0, std::min(box.bottom, img.height) - top);
    for (int y = top; y < top + part.height; ++y)
        for (int x = left; x < left + part.width; ++x) part.pixels.push_back(img.at(x, y));
    return part;
}

std::string keep_picture(const Image& img, const std::string& name) {
    const std::string path = std::string(QUINDLE_TEST_OUTPUT_DIR) + "/" + name + ".png";
    write_png(img, path);
    return path;
}
