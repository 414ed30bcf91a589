// The cube fits windows of any shape: whole, with a margin at every edge;
// in a window at least as wide as tall, or narrower but still wide enough,
// the picture is exactly the one the plain 40-degree vertical projection
// gives; in a narrower one the cube is as large as the margins allow.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct Shape {
    int width, height;
};
constexpr Shape kShapes[] = {
    {1024, 1024},  // first: the square window's share of the width for the narrow ones
    {1024, 768}, {768, 1024}, {400, 1600}, {1600, 400}, {1080, 1920}, {1200, 1600}, {1500, 1600}, {1, 1},
};

class Fit : public PrivateScreen {
protected:
    Fit() : PrivateScreen(1920, 1920) {}
    // The reset cube drawn with a 40-degree vertical field of view whatever
    // the shape, in a GL window of the show's configuration.
    Image reference(const Shape& s) {
        BDirectGLWindow* w =
            new BDirectGLWindow(BRect(0, 0, float(s.width - 1), float(s.height - 1)), "reference", 1, 0, 0);
        EXPECT_EQ(w->InitializeGL(1, 0x20003, 1, 0, 0), B_OK);
        w->MakeCurrent();
        GLCube cube;
        const Image img = reference_frame(s.width, s.height, cube);
        w->ReleaseCurrent();
        w->Lock();
        w->Quit();
        return img;
    }
    static std::string name(const Shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
};

TEST_F(Fit, WholeCubeWithAMarginInEveryShapeAndTodaysPictureWhereLandscape) {
    double square_width_share = 0;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(name(s));
        const bool failed_before = HasFailure();
        const Image shown = first_show_frame(viewer, s.width, s.height);
        ASSERT_EQ(shown.width, s.width);
        ASSERT_EQ(shown.height, s.height);
        // A twentieth of the shorter side stays black at every edge (none
        // can in a one-pixel window).
        const int margin = std::min(s.width, s.height) / 20;
        const Box b = lit_box(shown);
        if (s.width > 1) {
            ASSERT_GE(b.left, 0) << "the cube is drawn";
            EXPECT_GE(b.left, margin);
            EXPECT_GE(b.top, margin);
            EXPECT_LE(b.right, s.width - 1 - margin);
            EXPECT_LE(b.bottom, s.height - 1 - margin);
        }
        const double width_share = double(b.right - b.left + 1) / s.width;
        if (s.width == s.height && s.width > 1) square_width_share = width_share;
        const double aspect = s.height > 1 ? double(s.width - 1) / double(s.height - 1) : 1.0;
        const bool plain_view = GLCubeWindow::vertical_field_of_view(aspect) == 40.0;
        if (plain_view) {
            const Image plain = reference(s);
            const EdgeDifference d = edge_difference(shown, plain);
            EXPECT_EQ(d.off_edge, 0u) << "pixels unlike the 40-degree vertical projection, first "
                                      << first_difference(shown, plain);
            EXPECT_LE(d.on_edge, kEdgePixelTolerance) << first_difference(shown, plain);
            if (d.off_edge || d.on_edge > kEdgePixelTolerance) {
                write_png(shown, "fit_shown_" + name(s) + ".png");
                write_png(plain, "fit_reference_" + name(s) + ".png");
            }
        } else if (square_width_share > 0) {
            // Too narrow for the plain picture: the field widens only as much
            // as the margins need, so the cube spans more of the width than
            // in a square window (where its share would be with a field of
            // 40 degrees across the width).
            EXPECT_GT(width_share, square_width_share * 1.15);
        }
        if (HasFailure() && !failed_before) write_png(shown, "fit_" + name(s) + ".png");
    }
}

}  // namespace

namespace {

// A window wider than the driver's largest viewport (16384 on Mesa's
// software renderer): the picture is drawn as large as the driver allows,
// centred, with no GL error.
class HugeWindow : public PrivateScreen {
protected:
    HugeWindow() : PrivateScreen(17000, 640) {}
};

TEST_F(HugeWindow, PictureWithinTheViewportLimitAndNoGLError) {
    constexpr int kWidth = 17000, kHeight = 600;
    testing::internal::CaptureStdout();
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1));
    ASSERT_TRUE(w->RenderThreadStarted());
    w->speed = 0;
    // Each frame's error check follows its swap: three swaps, two checks.
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 3; }, kEventBudgetMs));
    w->Sync();
    const Image shown = capture_window(viewer, Window(w->NativeWindowId()));
    w->Lock();
    w->Quit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no GL error line";
    const Box b = lit_box(shown);
    ASSERT_GE(b.left, 0) << "the cube is drawn";
    // Centred as the cube is in any window: the camera's angle puts its
    // outline a few hundredths of the height off the middle.
    EXPECT_NEAR((b.left + b.right) / 2.0, (kWidth - 1) / 2.0, kHeight * 0.04) << "centred";
    EXPECT_NEAR((b.top + b.bottom) / 2.0, (kHeight - 1) / 2.0, kHeight * 0.04) << "centred";
    EXPECT_GE(b.top, kHeight / 20);
    EXPECT_LE(b.bottom, kHeight - 1 - kHeight / 20);
}

}  // namespace
