// Two show windows in one process, each with its own options and its own
// place in the show: nothing of one window's show is shared with the other.
#include "private_screen.h"

#include "model/cube.h"

#include <X11/Xutil.h>
#include <memory>

namespace {

class TwoWindows : public PrivateScreen {
protected:
    TwoWindows() : PrivateScreen(1024, 768) {}
    // A mapped parent window at (x, y) of width x height.
    Window make_parent(int x, int y, int width, int height) {
        const Window w = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), x, y, unsigned(width),
                                             unsigned(height), 0, 0, 0);
        XMapWindow(viewer, w);
        XSync(viewer, False);
        return w;
    }
    // A show embedded in `parent`, of the parent's size.
    static ProbeWindow* show_in(Window parent, int width, int height, ShowState* state) {
        GLWindowOptions options;
        options.parent_xid = parent;
        return new ProbeWindow(BRect(0, 0, float(width - 1), float(height - 1)), state, ShowSeams(), options);
    }
    static void quit(ProbeWindow* w) {
        w->Lock();
        w->Quit();
    }
};

TEST_F(TwoWindows, RunIndependentShows) {
    const Window pa = make_parent(0, 0, 400, 300), pb = make_parent(500, 0, 320, 240);
    ShowState sa, sb;  // each show's own place in its cycle, both new
    ProbeWindow* a = show_in(pa, 400, 300, &sa);
    ProbeWindow* b = show_in(pb, 320, 240, &sb);
    ASSERT_TRUE(a->RenderThreadStarted());
    ASSERT_TRUE(b->RenderThreadStarted());
    a->speed = 0.05f;  // slow turns: the scrambles last long enough to be seen
    b->speed = 0.05f;
    // Each starts with a scramble of its own.
    ASSERT_TRUE(wait_until([&] { return a->Cube()->GetCurrentAction() == ACTION_SCRAMBLE; }, kEventBudgetMs));
    ASSERT_TRUE(wait_until([&] { return b->Cube()->GetCurrentAction() == ACTION_SCRAMBLE; }, kEventBudgetMs));
    // The render thread sets the next step just after it starts the
    // scramble: wait for it rather than read it mid-change.
    EXPECT_TRUE(wait_until([&] { return sa.next_move == 2; }, kEventBudgetMs)) << "after the scramble comes the solve";
    EXPECT_TRUE(wait_until([&] { return sb.next_move == 2; }, kEventBudgetMs)) << "after the scramble comes the solve";
    EXPECT_NE(a->Cube(), b->Cube());

    // Each follows its own parent's size.
    XResizeWindow(viewer, pa, 600, 200);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return a->resize_calls.load() > 0; }, kEventBudgetMs));
    EXPECT_EQ(a->resized_width.load(), 599.0f);
    EXPECT_EQ(a->resized_height.load(), 199.0f);
    XResizeWindow(viewer, pb, 200, 400);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return b->resize_calls.load() > 0; }, kEventBudgetMs));
    EXPECT_EQ(b->resized_width.load(), 199.0f);
    EXPECT_EQ(b->resized_height.load(), 399.0f);
    EXPECT_EQ(a->resized_width.load(), 599.0f) << "the other parent's size is not this window's";

    // Quitting one leaves the other drawing.
    quit(a);
    const uint64 swaps = b->SwapCount();
    ASSERT_TRUE(wait_until([&] { return b->SwapCount() >= swaps + 5; }, kEventBudgetMs)) << "b still draws";
    EXPECT_EQ(b->Cube()->GetCurrentAction(), ACTION_SCRAMBLE);
    EXPECT_FALSE(b->IsDisconnected());
    EXPECT_FALSE(app.IsQuitting()) << "one window's end is not the application's";
    quit(b);
}

// The options are each window's: an overlay asked for one window only is
// shown there only, and a frame delay slows only its own window.
TEST_F(TwoWindows, OptionsBelongToTheirWindow) {
    GLWindowOptions slow_with_figures;
    slow_with_figures.frame_rate_overlay = true;
    slow_with_figures.frame_delay_us = 200000;  // 5 frames a second
    slow_with_figures.software_renderer = 1;
    GLWindowOptions plain;
    plain.software_renderer = 1;
    ProbeWindow* a = new ProbeWindow(BRect(0, 0, 319, 239), nullptr, ShowSeams(), slow_with_figures);
    ProbeWindow* b = new ProbeWindow(BRect(400, 0, 719, 239), nullptr, ShowSeams(), plain);
    ASSERT_TRUE(a->RenderThreadStarted());
    ASSERT_TRUE(b->RenderThreadStarted());
    ASSERT_TRUE(wait_until([&] { return a->SwapCount() >= 1 && b->SwapCount() >= 1; }, kEventBudgetMs));
    EXPECT_EQ(a->FramePeriod(), 200000);
    EXPECT_EQ(b->FramePeriod(), 1000000 / 30);
    ASSERT_TRUE(wait_until([&] { return !a->OverlayText().empty(); }, kEventBudgetMs)) << "a shows its figures";
    EXPECT_EQ(b->OverlayText(), "") << "b was not asked for figures";
    quit(a);
    quit(b);
}

}  // namespace
