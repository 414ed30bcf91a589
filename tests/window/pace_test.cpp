// The show's frame rate and its turning speed: frames come at the pace the
// renderer and the frame delay set, a quarter turn takes 0.5 / speed
// seconds of real time at any frame rate, and a pattern at the lowest
// frame rate takes its quarter turns, or where they are too few frames
// long, the fewest frames in which no frame turns a move by more than
// half again its own time.
#include <gtest/gtest.h>  // before X11's macros

#include "smooth_tempo.h"
#include "window_fixture.h"
#include "xvfb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A private X server: a window that another test's window covered would
// draw nothing meanwhile, and its turn would wait.
class Pace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
        // A connection of our own for the whole test: an X server whose last
        // client leaves resets itself and turns away the next window's
        // connection meanwhile.
        keep_server = XOpenDisplay(nullptr);
        ASSERT_NE(keep_server, nullptr);
    }
    void TearDown() override {
        if (keep_server) XCloseDisplay(keep_server);
    }
    PrivateXServer server{640, 480};
    BApplication app{"application/x-vnd.quindle-test"};
    Display* keep_server = nullptr;
};

struct RateCase {
    int software;  // pace as on a software renderer (30) or a GPU (60)
    bigtime_t delay_us;
    double fps;
};
constexpr RateCase kRateCases[] = {
    // software  delay    fps
    {1,          100000,  10},
    {1,          0,       30},
    {0,          0,       60},
};

TEST_F(Pace, QuarterTurnTakesTheSameRealTimeAt10_30And60FramesASecond) {
    constexpr float kSpeed = 0.25f;  // 180 x 0.25 degrees a second: 2 s a quarter turn
    constexpr double kTurnSeconds = 0.5 / kSpeed;
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(std::to_string(c.fps) + " frames a second");
        GLWindowOptions options;
        options.software_renderer = c.software;
        options.frame_delay_us = c.delay_us;
        ShowState random_turn{7};  // one random turn ...
        ShowSeams seams;
        seams.random = [] { return 4; };  // ... the front layer clockwise
        ProbeWindow* w = new ProbeWindow(BRect(0, 0, 199, 149), &random_turn, std::move(seams), options);
        ASSERT_TRUE(w->RenderThreadStarted());
        w->speed = kSpeed;
        ASSERT_TRUE(wait_until([&] { return w->Cube()->GetCurrentAction() == 16; }, kEventBudgetMs));
        const bigtime_t t0 = system_time();
        const uint64 swaps0 = w->SwapCount();
        ASSERT_TRUE(wait_until([&] { return w->Cube()->GetCurrentAction() == 0; }, 10000));
        const double seconds = double(system_time() - t0) / 1e6;
        const double frames = double(w->SwapCount() - swaps0);
        std::printf("%.0f fps: a quarter turn of %.3f s took %.3f s\n", c.fps, kTurnSeconds, seconds);
        // The turn's time runs from the frame before its first turned one,
        // and it ends on the first frame at 90 degrees: up to one frame
        // period late; and a busy machine may see its start and end late by
        // a little.
        EXPECT_GT(seconds, kTurnSeconds - 0.25);
        EXPECT_LT(seconds, kTurnSeconds + 1 / c.fps + 0.25);
        // Frames at both ends of the time counted: one more than the pace.
        EXPECT_LE(frames, c.fps * seconds * 1.02 + 1) << "never faster than the pace";
        EXPECT_GE(frames, c.fps * seconds * (c.fps > 30 ? 0.5 : 0.8)) << "the pace holds (loosely for 60 under load)";
        w->Lock();
        w->Quit();
    }
}

TEST_F(Pace, PatternTakesItsQuarterTurnsAt10FramesASecond) {
    // Rots 10 at XScreenSaver's lowest frame rate: a quarter turn is 3.3
    // frames, so a frame lost or added per move would show at once.  So
    // few frames cannot make up the time carried between moves without
    // turning one by more than half again its own time: the pattern takes
    // the fewest frames that rule allows.
    constexpr float kSpeed = 1.5f;
    constexpr int kPatternMoves = 17;  // pattern 1
    constexpr double kSeconds = kPatternMoves * 0.5 / kSpeed;
    constexpr double kFps = 10;
    GLWindowOptions options;
    options.software_renderer = 1;
    options.frame_delay_us = 100000;
    ShowState pattern{4};  // pattern 1 first
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 199, 149), &pattern, ShowSeams(), options);
    ASSERT_TRUE(w->RenderThreadStarted());
    w->speed = kSpeed;
    ASSERT_TRUE(wait_until([&] { return w->Cube()->GetCurrentAction() == ACTION_PATTERN1; }, kEventBudgetMs));
    const bigtime_t t0 = system_time();
    ASSERT_TRUE(wait_until([&] { return w->Cube()->GetCurrentAction() == 0; }, kEventBudgetMs));
    const double seconds = double(system_time() - t0) / 1e6;
    const double smooth_seconds = fewest_smooth_frames(kPatternMoves, 180 * kSpeed / kFps) / kFps;
    const double target = std::max(kSeconds, smooth_seconds);
    std::printf("10 fps: pattern 1's %.3f s of quarter turns (%.3f s when smooth) took %.3f s\n", kSeconds, target,
                seconds);
    // From the frame before its first turn to the frame at 90 degrees of
    // its last, within a frame; a busy machine may see either end late by
    // a little.
    EXPECT_GT(seconds, target - 1 / kFps - 0.25);
    EXPECT_LT(seconds, target + 1 / kFps + 0.25);
    w->Lock();
    w->Quit();
}

}  // namespace
