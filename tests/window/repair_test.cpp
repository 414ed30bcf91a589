// Every exposure repaired at once: an exposure or a resize during the
// show's two-second pause draws the picture again (at the new size) right
// away, starts no move and neither shortens nor lengthens the pause.  The
// pause is reached through the show's state (ShowState{1} starts with it).
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
// From the exposure to the picture back: 2-3 ms after an exposure, 8-11 ms
// after a resize (read back by this test, at 320 x 240); the bound leaves
// room for a busy machine and still catches a picture left broken until
// the pause ends (1.5 s or more after the exposure here).
constexpr double kRepairBoundMs = 500;
// The action after the pause: a random turn (4 % 5 + 3 = step 7) of the
// front layer clockwise (4 % 6 = 4, ActionCode 16).
constexpr int kTurnAfterPause = 16;

class Repair : public PrivateScreen {
protected:
    Repair() : PrivateScreen(800, 600) {}
    void TearDown() override {
        if (window) {
            window->Lock();
            window->Quit();
        }
        PrivateScreen::TearDown();
    }
    // Opens a show that starts with the pause and waits for its first
    // frame, drawn just before the pause begins.
    void open() {
        ShowSeams seams;
        seams.random = [] { return 4; };
        seams.make_cube = [this] { return cube = new RecordingCube(); };
        window = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), &pause_first, std::move(seams));
        ASSERT_TRUE(window->RenderThreadStarted());
        ASSERT_TRUE(wait_until([&] { return cube->count() >= 1; }, kEventBudgetMs));
        first_frame_at = cube->at(0).at;
    }
    Image shot() { return capture_window(viewer, Window(window->NativeWindowId())); }
    // Reads the window back until `good` holds for the picture; the time
    // (system_time) when it did, 0 when it did not within the budget.
    bigtime_t until_picture(const std::function<bool(const Image&)>& good) {
        const bigtime_t end = system_time() + bigtime_t(kEventBudgetMs) * 1000;
        while (system_time() < end) {
            last = shot();
            if (good(last)) return system_time();
        }
        return 0;
    }
    // Checks that the pause went on to its end: the turn after it starts
    // two seconds after the pause began, not earlier, and not much later.
    void expect_full_pause() {
        ASSERT_TRUE(wait_until([&] { return window->Cube()->GetCurrentAction() == kTurnAfterPause; },
                               kEventBudgetMs));
        const double pause_s = double(system_time() - first_frame_at) / 1e6;
        EXPECT_GE(pause_s, double(kShowPauseTime) / 1e6) << "the pause is not shortened";
        EXPECT_LT(pause_s, double(kShowPauseTime) / 1e6 + 1.0) << "nor started again";
    }
    void keep(const char* name) {
        if (HasFailure()) write_png(last, std::string("repair_") + name + ".png");
    }

    ShowState pause_first{1};
    ProbeWindow* window = nullptr;
    RecordingCube* cube = nullptr;
    bigtime_t first_frame_at = 0;
    Image last;
};

TEST_F(Repair, AnExposureDuringThePauseIsRepairedAtOnce) {
    open();
    ASSERT_NE(until_picture([](const Image& img) { return count_colours(img).sticker_colours(100) >= 3; }), 0)
        << "the cube is shown";
    const Image before = last;
    // A grey window over it: what is left on the screen once it goes is
    // grey until the show draws again.
    const Window cover =
        XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 0, 0, kWidth + 80, kHeight + 60, 0, 0, 0x808080);
    XMapRaised(viewer, cover);
    XSync(viewer, False);
    ASSERT_TRUE(wait_seen(*window, false, kEventBudgetMs));
    const size_t frames = cube->count();
    XDestroyWindow(viewer, cover);
    XSync(viewer, False);
    const bigtime_t exposed_at = system_time();
    const bigtime_t repaired_at = until_picture([&](const Image& img) {
        return img.width == kWidth && count_different(img, before, 40) == 0;
    });
    ASSERT_NE(repaired_at, 0) << "the cube's picture came back";
    keep("exposed");
    EXPECT_LT(double(repaired_at - exposed_at) / 1000, kRepairBoundMs) << "repaired at once";
    EXPECT_LT(repaired_at, first_frame_at + kShowPauseTime) << "repaired within the pause, not after it";
    EXPECT_GT(cube->count(), frames) << "by a frame drawn again";
    EXPECT_EQ(window->Cube()->GetCurrentAction(), 0) << "no move started";
    expect_full_pause();
}

TEST_F(Repair, AResizeDuringThePauseDrawsAWholeCubeAtTheNewSize) {
    constexpr int kNewWidth = 400, kNewHeight = 300;
    // What a window of the new size shows of the same (solved) cube.
    const Image reference = first_show_frame(viewer, kNewWidth, kNewHeight);
    ASSERT_EQ(reference.width, kNewWidth);
    open();
    const size_t frames = cube->count();
    XResizeWindow(viewer, Window(window->NativeWindowId()), kNewWidth, kNewHeight);
    XSync(viewer, False);
    const bigtime_t resized_at = system_time();
    const bigtime_t redrawn_at = until_picture([&](const Image& img) {
        if (img.width != kNewWidth || img.height != kNewHeight) return false;
        const EdgeDifference d = edge_difference(img, reference);
        return d.off_edge == 0 && d.on_edge <= kEdgePixelTolerance;
    });
    ASSERT_NE(redrawn_at, 0) << "a whole cube at the new size: " << first_difference(last, reference);
    keep("resized");
    EXPECT_LT(double(redrawn_at - resized_at) / 1000, kRepairBoundMs) << "redrawn at once";
    EXPECT_LT(redrawn_at, first_frame_at + kShowPauseTime) << "redrawn within the pause, not after it";
    EXPECT_GT(cube->count(), frames);
    EXPECT_EQ(window->Cube()->GetCurrentAction(), 0) << "no move started";
    expect_full_pause();
}

}  // namespace
