// The picture's fit, as arithmetic: the field of view over a table of
// shapes, the cube's square, and the viewport kept within the driver's
// limit.  No GL: these run in-process without a display.
#include <gtest/gtest.h>

#include "window/picture_fit.h"

#include <cmath>

namespace {

using picture_fit::Viewport;

// The share of the width that the cube's bounding sphere spans in a
// viewport of this aspect.
double sphere_width_share(double aspect) {
    const double s = 5.205 / 20.0, sphere = s / std::sqrt(1 - s * s);
    const double half = picture_fit::vertical_field_of_view(aspect) / 2 * M_PI / 180;
    return sphere / (std::tan(half) * aspect);
}

TEST(PictureFit, FieldOfViewWidensOnlyAsMuchAsTheCubeNeeds) {
    struct Case {
        double aspect;
        bool plain;  // the plain 40-degree field
    };
    constexpr Case kCases[] = {
        {4.0, true}, {16.0 / 9, true}, {4.0 / 3, true}, {1.0, true}, {0.9375, true},  // 1500x1600
        {0.85, true}, {0.75, false},                                                   // 1200x1600
        {0.5625, false}, {0.25, false}, {0.05, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("aspect " + std::to_string(c.aspect));
        const double fov = picture_fit::vertical_field_of_view(c.aspect);
        if (c.plain) {
            EXPECT_EQ(fov, 40.0);
            EXPECT_LE(sphere_width_share(c.aspect), 0.9) << "the plain picture keeps the side margins";
        } else {
            EXPECT_GT(fov, 40.0);
            // Just wide enough: the sphere spans exactly the width less the
            // two margins, no less.
            EXPECT_NEAR(sphere_width_share(c.aspect), 0.9, 1e-9);
            // Narrower than the old rule (40 degrees across the width).
            const double across_width = 2 * std::atan(std::tan(20 * M_PI / 180) / c.aspect) * 180 / M_PI;
            EXPECT_LT(fov, across_width);
        }
    }
}

TEST(PictureFit, CubeSquareHoldsTheSphereInEveryShape) {
    struct Case {
        long width, height;
    };
    constexpr Case kCases[] = {{1023, 767}, {1919, 1079}, {1023, 1023}, {1199, 1599}, {399, 1599}, {0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const long r = picture_fit::cube_square_radius(c.width, c.height, 0);
        const double aspect = c.height > 0 ? double(c.width) / double(c.height) : 1.0;
        // The sphere's radius in pixels: its share of the width times half the width.
        const double sphere_px = sphere_width_share(aspect) * double(c.width) / 2;
        EXPECT_GE(double(r), sphere_px);
        EXPECT_LT(double(r), sphere_px + 1);
        EXPECT_EQ(picture_fit::cube_square_radius(c.width, c.height, 3), r + 3);
    }
}

TEST(PictureFit, ViewportStaysWithinTheDriversLimit) {
    struct Case {
        long width, height, x0, y0, max_w, max_h;
        Viewport want;
    };
    const Case kCases[] = {
        // within the limit: the whole picture, moved by the drawable's offset
        {1023, 767, 100, 50, 16384, 16384, {-100, -50, 1023, 767}},
        {16384, 100, 0, 0, 16384, 16384, {0, 0, 16384, 100}},
        // too wide: scaled to the limit, centred
        {32766, 32766, 0, 0, 16384, 16384, {8191, 8191, 16384, 16384}},
        {20000, 1000, 10, 20, 16384, 16384, {1808 - 10, 90 - 20, 16384, 819}},
        // too tall only
        {1000, 20000, 0, 0, 16384, 16384, {90, 1808, 819, 16384}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Viewport v = picture_fit::clamp_viewport(c.width, c.height, c.x0, c.y0, c.max_w, c.max_h);
        EXPECT_EQ(v.x, c.want.x);
        EXPECT_EQ(v.y, c.want.y);
        EXPECT_EQ(v.width, c.want.width);
        EXPECT_EQ(v.height, c.want.height);
        EXPECT_LE(v.width, c.max_w);
        EXPECT_LE(v.height, c.max_h);
    }
}

}  // namespace
