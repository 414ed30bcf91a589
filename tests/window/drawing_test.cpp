// What the window shows: the cube in sticker colours on black, moving while
// an action runs, and re-framed after a resize.  Each test owns a private
// X server so that no other window covers the one it reads back.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"


#include <cmath>
#include <cstdlib>

namespace {

class Drawing : public PrivateScreen {
protected:
    Drawing() : PrivateScreen(1024, 768) {}
    void TearDown() override {
        if (window) {
            window->Lock();
            window->Quit();
        }
        PrivateScreen::TearDown();
    }
    // Opens the show over 640 x 480 at `speed`, starting with a scramble,
    // and waits for a few frames.
    void open(float speed) {
        window = new ProbeWindow(BRect(0, 0, 639, 479));  // a new show: the scramble first
        window->speed = speed;
        ASSERT_TRUE(window->RenderThreadStarted());
        ASSERT_TRUE(wait_until([&] { return window->SwapCount() >= 5; }, kEventBudgetMs));
    }
    // Waits for `frames` more frames and reads the window back.
    Image frame_after(uint64 frames) {
        const uint64 target = window->SwapCount() + frames;
        EXPECT_TRUE(wait_until([&] { return window->SwapCount() >= target; }, kEventBudgetMs));
        return capture_window(viewer, Window(window->NativeWindowId()));
    }
    void keep(const Image& img, const char* name) {
        if (HasFailure()) write_png(img, std::string("window_") + name + ".png");
    }

    ProbeWindow* window = nullptr;
};

TEST_F(Drawing, ShowsStickerColoursOnBlackAndMovesWhileAnActionRuns) {
    open(1.5f);
    // Mid whole-cube turn only two faces may face the camera, so look for a
    // frame that shows three within a few frames.
    Image first = frame_after(2);
    for (int tries = 0; tries < 60 && count_colours(first).sticker_colours(300) < 3; ++tries)
        first = frame_after(1);
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 480);
    EXPECT_NE(window->Cube()->GetCurrentAction(), 0) << "the scramble runs";
    const ColourCounts c = count_colours(first);
    EXPECT_GT(c.black, first.pixels.size() / 3) << "the background is black";
    EXPECT_GE(c.sticker_colours(300), 3) << "at least three faces' sticker colours are seen";
    keep(first, "first");

    // A second's worth of frames later (30 on this renderer).
    const Image second = frame_after(30);
    EXPECT_NE(window->Cube()->GetCurrentAction(), 0) << "the scramble still runs";
    EXPECT_GT(count_different(first, second, 40), 500u) << "a second later the picture has changed";
    keep(second, "second");
}

TEST_F(Drawing, ResizeCallsFrameResizedAndReframesTheCube) {
    open(0.0f);  // nothing turns: the picture holds still
    const Image before = frame_after(2);
    const Box b1 = lit_box(before);
    ASSERT_GE(b1.left, 0);

    XResizeWindow(viewer, Window(window->NativeWindowId()), 800, 300);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return window->resize_calls.load() > 0; }, kEventBudgetMs));
    EXPECT_EQ(window->resized_width.load(), 799.0f) << "the new Bounds()' width";
    EXPECT_EQ(window->resized_height.load(), 299.0f);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 799, 299));

    const Image after = frame_after(3);
    ASSERT_EQ(after.width, 800);
    const Box b2 = lit_box(after);
    ASSERT_GE(b2.left, 0);
    // Where the picture sits relative to the window's centre, in heights:
    // the same in both sizes when the viewport and projection follow.
    const double dx1 = ((b1.left + b1.right) / 2.0 - 319.5) / 480, dy1 = ((b1.top + b1.bottom) / 2.0 - 239.5) / 480;
    const double dx2 = ((b2.left + b2.right) / 2.0 - 399.5) / 300, dy2 = ((b2.top + b2.bottom) / 2.0 - 149.5) / 300;
    EXPECT_NEAR(dx2, dx1, 0.02) << "centred in the new viewport";
    EXPECT_NEAR(dy2, dy1, 0.02);
    const double h1 = b1.bottom - b1.top + 1, h2 = b2.bottom - b2.top + 1;
    const double w1 = b1.right - b1.left + 1, w2 = b2.right - b2.left + 1;
    EXPECT_NEAR(h2 / h1, 299.0 / 479.0, 0.04) << "the cube scales with the height";
    EXPECT_NEAR(w2 / h2, w1 / h1, 0.05) << "the new aspect keeps the cube unstretched";
    keep(before, "before_resize");
    keep(after, "after_resize");
}

}  // namespace
