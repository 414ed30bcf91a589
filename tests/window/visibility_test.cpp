// Drawn only while it is seen: a show window covered by a larger window,
// unmapped, or on a monitor that DPMS has switched off draws nothing, costs
// the process next to no CPU and wakes its threads next to never; seen
// again, its first frame comes at once and its turn goes on from the angle
// where it stopped.  At the top level and inside another X window (as
// under XScreenSaver or with --window-id).
#include <gtest/gtest.h>  // before X11's macros

#include "thread_state.h"
#include "private_screen.h"
#include "platform/gl/visibility.h"

#include <atomic>
#include <cmath>
#include <string>

namespace {

constexpr int kWidth = 320, kHeight = 240;
// 9 degrees a second: a quarter turn takes 10 s of seen time, so the turn
// runs through every state below.
constexpr float kSpeed = 0.05f;
// The turn's step from one frame to the next at 30 frames a second.
constexpr double kFrameStep = 180.0 * kSpeed / 30;
// How long each unseen state is measured.
constexpr int kUnseenSeconds = 3;
// The whole process while the window is unseen: CPU seconds a second and
// wake-ups a second.  Drawing, this process measures some 0.06 CPU s/s and
// 1700 wake-ups a second (Mesa's rasteriser threads included); unseen
// 0.0004-0.0006 CPU s/s (most of it the measuring itself) and 1-2 wake-ups
// a second (bench/visibility gives the program's figures).
constexpr double kUnseenCpuBound = 0.003;
constexpr double kUnseenWakeupBound = 5;
// From being seen again to the first frame: 0.3-0.6 ms measured, well
// within a frame period (33 ms); the bound leaves room for a busy machine
// and still catches a render thread that looks only now and then.
constexpr double kFirstFrameBoundMs = 500;
// How long the DPMS test looks for frames with the monitor off at each
// level: ten frame periods.
constexpr int kOffLookMs = 330;
// The angle across the unseen time: one frame's step is what it moves
// (measured 0.36 degrees against 0.30 between two frames: the frame period
// before the window went unseen, and the wake); the bound leaves a frame's
// room for a busy machine, against the 27 degrees that 3 s of a running
// clock would add.
constexpr double kAngleBound = 2 * kFrameStep;

enum class Hide { kCover, kUnmap, kPowerOff };
struct HideCase {
    const char* name;
    Hide how;
};
constexpr HideCase kHideCases[] = {
    {"covered by a larger window", Hide::kCover},
    {"unmapped", Hide::kUnmap},
    {"monitor switched off (DPMS)", Hide::kPowerOff},
};

class Visibility : public PrivateScreen {
protected:
    Visibility() : PrivateScreen(800, 600) {}
    void TearDown() override {
        close();
        PrivateScreen::TearDown();
    }
    // Opens a show whose first step is the front layer's slow clockwise
    // turn, at the top level or in a parent X window; DPMS as `power` says.
    void open(bool embedded) {
        GLWindowOptions options;
        if (embedded) {
            parent = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 0, 0, kWidth, kHeight, 0, 0, 0);
            XMapWindow(viewer, parent);
            XSync(viewer, False);
            options.parent_xid = parent;
        }
        ShowSeams seams;
        seams.random = [] { return 4; };  // the random turn: front clockwise
        seams.make_cube = [this] { return cube = new RecordingCube(); };
        window = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), &random_turn, std::move(seams), options);
        window->SetPowerLevelSource([this] { return power.load(); });
        window->speed = kSpeed;
    }
    void close() {
        if (window) {
            window->Lock();
            window->Quit();
            window = nullptr;
        }
        if (parent) XDestroyWindow(viewer, parent);
        parent = 0;
        XSync(viewer, False);
    }
    // The window that a cover or an unmap acts on: the parent when there is
    // one (XScreenSaver's own window), else the show's.
    Window target() const { return parent ? parent : Window(window->NativeWindowId()); }
    void hide(Hide how) {
        switch (how) {
        case Hide::kCover:
            cover = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 0, 0, kWidth + 80, kHeight + 60, 0, 0,
                                        0x404040);
            XMapRaised(viewer, cover);
            break;
        case Hide::kUnmap:
            XUnmapWindow(viewer, target());
            break;
        case Hide::kPowerOff:
            power = kPowerOff;
            break;
        }
        XSync(viewer, False);
    }
    void reveal(Hide how) {
        switch (how) {
        case Hide::kCover:
            XDestroyWindow(viewer, cover);
            cover = 0;
            break;
        case Hide::kUnmap:
            XMapWindow(viewer, target());
            break;
        case Hide::kPowerOff:
            power = kPowerOn;
            break;
        }
        XSync(viewer, False);
    }

    ShowState random_turn{7};
    ProbeWindow* window = nullptr;
    RecordingCube* cube = nullptr;  // the window's
    Window parent = 0, cover = 0;
    std::atomic<int> power{kPowerOn};
};

TEST_F(Visibility, UnseenDrawsNothingCostsNothingAndTheTurnGoesOnWhereItStopped) {
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "top level");
        open(embedded);
        ASSERT_TRUE(window->RenderThreadStarted());
        ASSERT_TRUE(wait_until([&] { return window->Cube()->GetCurrentAction() == 16 && cube->count() >= 3; },
                               kEventBudgetMs));
        for (const HideCase& c : kHideCases) {
            SCOPED_TRACE(c.name);
            hide(c.how);
            ASSERT_TRUE(wait_seen(*window, false, kEventBudgetMs));
            // A frame that was on its way when the window went unseen may
            // still come; after it none.  The measuring starts once the
            // render thread has gone to sleep.
            const uint64 swaps = window->SwapCount();
            ASSERT_TRUE(thread_state::wait_until_named_sleeps("GLCube_render_t"));
            const ProcessUse before = process_use();
            std::this_thread::sleep_for(std::chrono::seconds(kUnseenSeconds));
            const ProcessUse after = process_use();
            EXPECT_LE(window->SwapCount(), swaps + 1) << "no frames while unseen";
            const double cpu = (after.cpu_s - before.cpu_s) / kUnseenSeconds;
            const double wakeups = double(after.wakeups - before.wakeups) / kUnseenSeconds;
            EXPECT_LE(cpu, kUnseenCpuBound) << "CPU s/s of the whole process while unseen";
            EXPECT_LT(wakeups, kUnseenWakeupBound)
                << "wake-ups a second of all the process's threads; woke: " << wakeups_between(before, after);

            const size_t drawn = cube->count();
            const RecordingCube::Frame last = cube->at(drawn - 1);
            reveal(c.how);
            ASSERT_TRUE(wait_seen(*window, true, kEventBudgetMs));
            const bigtime_t seen_at = system_time();
            ASSERT_TRUE(wait_until([&] { return cube->count() > drawn; }, kEventBudgetMs)) << "drawn again";
            const RecordingCube::Frame first = cube->at(drawn);
            EXPECT_LT(double(first.at - seen_at) / 1000, kFirstFrameBoundMs) << "the first frame comes at once";
            EXPECT_NE(first.front_angle, 0.0f) << "the turn still runs";
            EXPECT_LE(std::fabs(first.front_angle - last.front_angle), kAngleBound)
                << "the show's clock stands still while unseen: the turn should go on from "
                << last.front_angle << " degrees, not from " << first.front_angle;
            EXPECT_EQ(window->Cube()->GetCurrentAction(), 16) << "the same turn goes on";
        }
        close();
    }
}

TEST_F(Visibility, EveryDpmsLevelButOnStopsTheFramesAndOnStartsThemAgain) {
    open(false);
    ASSERT_TRUE(wait_until([&] { return cube->count() >= 3; }, kEventBudgetMs));
    for (int level : {kPowerStandby, kPowerSuspend, kPowerOff}) {
        SCOPED_TRACE("DPMS level " + std::to_string(level));
        power = level;
        ASSERT_TRUE(wait_seen(*window, false, kEventBudgetMs)) << "the monitor shows nothing";
        EXPECT_FALSE(window->IsSeen());
        // A frame on its way when the monitor went off may still come; then
        // the render thread sleeps and no frame follows (at 30 frames a
        // second a drawing show would swap some ten times meanwhile).
        ASSERT_TRUE(thread_state::wait_until_named_sleeps("GLCube_render_t"));
        const uint64 swaps = window->SwapCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(kOffLookMs));
        EXPECT_LE(window->SwapCount(), swaps + 1) << "no frames while the monitor is off";
        const size_t drawn = cube->count();
        power = kPowerOn;
        ASSERT_TRUE(wait_seen(*window, true, kEventBudgetMs));
        EXPECT_TRUE(wait_until([&] { return cube->count() > drawn; }, kEventBudgetMs)) << "frames again";
    }
}

TEST(PowerLevel, OnlyOnShows) {
    EXPECT_FALSE(power_level_hides(true, kPowerOn));
    EXPECT_TRUE(power_level_hides(true, kPowerStandby));
    EXPECT_TRUE(power_level_hides(true, kPowerSuspend));
    EXPECT_TRUE(power_level_hides(true, kPowerOff));
    for (int level : {kPowerOn, kPowerStandby, kPowerSuspend, kPowerOff})
        EXPECT_FALSE(power_level_hides(false, level)) << "DPMS disabled: the monitor stays on, level " << level;
}

}  // namespace
