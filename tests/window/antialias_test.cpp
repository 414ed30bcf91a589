// Multisampling on this machine's software renderer: forced on, the cube's
// edges take colours between a sticker's and the black around it (several
// times the plain picture's few colours); off, and by default on a
// software renderer, the picture is the plain one pixel for pixel; and the
// smoothing touches the edges only, not the picture as a whole.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The distinct colours of `img`, as 0xRRGGBB.
std::set<uint32_t> palette(const Image& img) {
    std::set<uint32_t> seen;
    for (const Rgb& p : img.pixels) seen.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    return seen;
}

// How many distinct colours of `img` lie strictly between black and
// `colour` (0xRRGGBB): the same hue at a lower brightness, each channel k
// times the colour's within one step of rounding, 0 < k < 1.
size_t blends_towards_black(const Image& img, uint32_t colour) {
    const int c[3] = {int(colour >> 16 & 0xff), int(colour >> 8 & 0xff), int(colour & 0xff)};
    const int strongest = std::max({c[0], c[1], c[2]});
    size_t count = 0;
    for (uint32_t p : palette(img)) {
        const int v[3] = {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
        const int top = std::max({v[0], v[1], v[2]});
        if (top == 0 || top >= strongest - 1) continue;
        const double k = double(top) / strongest;
        bool along = true;
        for (int i = 0; i < 3; ++i) along = along && std::abs(v[i] - k * c[i]) <= 1.5;
        count += along;
    }
    return count;
}

// The pixels that differ between two pictures of one size.
size_t differing(const Image& a, const Image& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const Rgb &p = a.pixels[i], &q = b.pixels[i];
        n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
    return n;
}

class Antialias : public PrivateScreen {
protected:
    Antialias() : PrivateScreen(1024, 768) {}
    // The show's first frame at 480 x 360 with antialias `mode` (-1: the
    // renderer's choice).
    Image frame(int mode) {
        GLWindowOptions options;
        options.antialias = mode;
        return first_show_frame(viewer, kWidth, kHeight, nullptr, options);
    }
    static constexpr int kWidth = 480, kHeight = 360;
};

TEST_F(Antialias, SmoothsTheEdgesWhenAskedAndLeavesThePlainPictureAlone) {
    const Image plain = frame(0);
    const Image chosen = frame(-1);
    const Image smooth = frame(1);
    ASSERT_EQ(plain.width, kWidth);
    ASSERT_EQ(chosen.width, kWidth);
    ASSERT_EQ(smooth.width, kWidth);
    const size_t plain_colours = palette(plain).size(), smooth_colours = palette(smooth).size();
    std::printf("colours: %zu without multisampling, %zu with; %zu pixels differ\n", plain_colours, smooth_colours,
                differing(plain, smooth));
    RecordProperty("plain_colours", int(plain_colours));
    RecordProperty("smooth_colours", int(smooth_colours));

    // This server's GL is Mesa's software renderer: by default no
    // multisampling, the very picture of `plain`.
    EXPECT_EQ(first_difference(chosen, plain), "none");
    // Flat faces on black: a few colours at most, each sticker's shade and
    // the black of the body and the background.
    EXPECT_LE(plain_colours, 16u);
    // Smoothed, every sticker colour meets the black at its edges through
    // the blends between them: with 4 samples a pixel, at least two of the
    // three steps show for each, and the picture has several times the
    // plain one's colours.
    for (uint32_t colour : palette(plain)) {
        if (colour == 0) continue;
        EXPECT_GE(blends_towards_black(smooth, colour), 2u) << std::hex << colour;
    }
    EXPECT_GE(smooth_colours, 3 * plain_colours);
    // The same cube: only pixels on edges change (a few percent of them).
    EXPECT_GT(differing(plain, smooth), 0u);
    EXPECT_LT(differing(plain, smooth), plain.pixels.size() / 10);
    const ColourCounts a = count_colours(plain), b = count_colours(smooth);
    EXPECT_EQ(a.sticker_colours(300), b.sticker_colours(300));
    if (HasFailure()) {
        write_png(chosen, "antialias_chosen.png");
        write_png(plain, "antialias_plain.png");
        write_png(smooth, "antialias_smooth.png");
    }
}

}  // namespace
