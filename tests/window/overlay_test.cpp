// The frame-rate overlay: white text in the window's bottom-left corner
// when it is on, top-level or embedded, nothing there when it is off, and
// figures that match the frames the window really shows.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 480, kHeight = 360;
// The corner read back: where the two lines of text sit.
constexpr int kCornerWidth = 160, kCornerHeight = 48;

class Overlay : public PrivateScreen {
protected:
    Overlay() : PrivateScreen(800, 600) {}
    // White pixels in the window's bottom-left corner.
    size_t corner_text_pixels(unsigned long xid) {
        const Image img = capture_window(viewer, Window(xid));
        Image corner;
        corner.width = kCornerWidth;
        corner.height = kCornerHeight;
        for (int y = img.height - kCornerHeight; y < img.height; ++y)
            for (int x = 0; x < kCornerWidth; ++x) corner.pixels.push_back(img.at(x, y));
        const size_t n = count_near(corner, 255, 255, 255, 0);
        if (HasFailure()) write_png(img, "overlay_window.png");
        return n;
    }
};

// The show's window with the overlay on or off, at the top level or inside
// a parent X window (as under XScreenSaver).
struct OverlayCase {
    bool on;
    bool embedded;
};
constexpr OverlayCase kOverlayCases[] = {{true, false}, {false, false}, {true, true}, {false, true}};

TEST_F(Overlay, TextInTheBottomLeftCornerOnlyWhenOn) {
    for (const OverlayCase& c : kOverlayCases) {
        SCOPED_TRACE(std::string(c.on ? "on" : "off") + (c.embedded ? ", embedded" : ", top level"));
        Window parent = 0;
        if (c.embedded) {
            parent = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 0, 0, kWidth, kHeight, 0, 0, 0);
            XMapWindow(viewer, parent);
            XSync(viewer, False);
        }
        GLWindowOptions options;
        options.parent_xid = parent;
        options.frame_rate_overlay = c.on;
        // A new show starts with the scramble: frames all the time.
        ProbeWindow* w = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), nullptr, ShowSeams(), options);
        ASSERT_TRUE(w->RenderThreadStarted());
        if (c.on) {
            ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, 10000)) << "figures after a second";
            const uint64 target = w->SwapCount() + 2;
            ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= target; }, kEventBudgetMs));
            EXPECT_GT(corner_text_pixels(w->XWindowId()), 40u) << w->OverlayText();
        } else {
            ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 45; }, 10000));
            EXPECT_EQ(w->OverlayText(), "");
            EXPECT_EQ(corner_text_pixels(w->XWindowId()), 0u);
        }
        w->Lock();
        w->Quit();
        if (parent) XDestroyWindow(viewer, parent);
        XSync(viewer, False);
    }
}

// The figures: frames per second as counted at the swap over the same
// seconds, and a CPU load between 0 and all the machine's cores.
TEST_F(Overlay, FiguresMatchTheFramesShown) {
    GLWindowOptions overlay;
    overlay.frame_rate_overlay = true;
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), nullptr, ShowSeams(), overlay);
    ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, 10000));
    // Count the frames over the overlay's next three figures.
    std::string text = w->OverlayText();
    double fps_shown = 0;
    uint64 swaps0 = 0;
    bigtime_t t0 = 0;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(wait_until([&] { return w->OverlayText() != text; }, kEventBudgetMs)) << "a new figure each second";
        text = w->OverlayText();
        if (k == 0) {
            swaps0 = w->SwapCount();
            t0 = system_time();
        } else {
            double fps = 0;
            ASSERT_EQ(std::sscanf(text.c_str(), "FPS: %lf", &fps), 1) << text;
            fps_shown += fps / 3;
        }
    }
    const double counted = double(w->SwapCount() - swaps0) * 1e6 / double(system_time() - t0);
    EXPECT_NEAR(fps_shown, counted, counted * 0.15 + 1) << text;
    EXPECT_LE(fps_shown, 31.0) << "software GL's pace";
    double load = -1;
    const size_t at = text.find('\n');
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at + 1, "Load: %lf%%", &load), 1) << text;
    EXPECT_GT(load, 0.0);
    EXPECT_LT(load, 100.0 * std::thread::hardware_concurrency() + 1);
    w->Lock();
    w->Quit();
}

}  // namespace
