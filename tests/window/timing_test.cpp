// The render loop's time step: real time scaled by the speed factor, in
// whole milliseconds, with the cut-off fraction carried to the next frame.
#include <gtest/gtest.h>  // before X11's macros

#include "window/glcubewindow.h"


namespace {

struct FrameCase {
    float speed;
    bigtime_t elapsed_us;
    int32 ms;          // what Update gets
    double carry_us;   // scaled microseconds left for the next frame
};
constexpr FrameCase kFrameCases[] = {
    // speed  elapsed  ms  carry
    {0.8f,    2500,    2,  0.0},    // 2000 exactly
    {0.8f,    3000,    2,  400.0},  // 2400: 400 carried
    {0.8f,    1000,    0,  800.0},  // under a millisecond: all carried
    {0.6f,    2500,    1,  500.0},
    {0.6f,    1000,    0,  600.0},
    {1.5f,    1000,    1,  500.0},
    {1.5f,    2500,    3,  750.0},
    {1.1f,    0,       0,  0.0},
};

TEST(FrameTime, FirstFrameTable) {
    for (const FrameCase& c : kFrameCases) {
        double carry = 0;
        EXPECT_EQ(GLCubeWindow::scaled_milliseconds(c.elapsed_us, c.speed, &carry), c.ms)
            << "speed " << c.speed << ", " << c.elapsed_us << " us";
        EXPECT_NEAR(carry, c.carry_us, 0.01) << "speed " << c.speed << ", " << c.elapsed_us << " us";
    }
}

struct RunCase {
    float speed;
    bigtime_t frame_us;  // every frame this long
    int frames;
};
constexpr RunCase kRunCases[] = {
    // speed  frame   frames: a quarter turn's worth of time or more
    {0.8f,    16667,  38},     // 60 frames a second
    {0.6f,    33333,  25},     // 30 frames a second
    {1.5f,    3000,   200},
    {0.6f,    100,    20000},  // 10 000 frames a second: each under a scaled millisecond
    {0.8f,    250,    5000},
    {1.5f,    7,      100000},
};

TEST(FrameTime, ShortFramesAdvanceAtTheScaledRateOverall) {
    for (const RunCase& c : kRunCases) {
        double carry = 0;
        long long total_ms = 0;
        for (int i = 0; i < c.frames; ++i) total_ms += GLCubeWindow::scaled_milliseconds(c.frame_us, c.speed, &carry);
        const double expected = double(c.frame_us) * c.frames * c.speed / 1000.0;
        // Never more than the one millisecond still carried is missing.
        EXPECT_LE(total_ms, expected + 1e-6) << "speed " << c.speed << ", frames of " << c.frame_us << " us";
        EXPECT_GT(total_ms, expected - 1.0) << "speed " << c.speed << ", frames of " << c.frame_us << " us";
        // 180 degrees per scaled second: the angle the frames add up to.
        const double degrees = total_ms * 180.0 / 1000.0;
        EXPECT_NEAR(degrees, 180.0 * c.speed * c.frame_us * c.frames / 1e6, 0.18);
    }
}

TEST(FrameTime, QuarterTurnLastsHalfASecondOverSpeed) {
    // 90 degrees need 500 scaled milliseconds: 1/3 s at 1.5, 0.83 s at 0.6.
    struct Turn {
        float speed;
        double seconds;
    };
    constexpr Turn kTurns[] = {{1.5f, 1.0 / 3}, {0.6f, 0.5 / 0.6}, {0.8f, 0.625}};
    for (const Turn& t : kTurns) {
        double carry = 0;
        int ms = 0;
        bigtime_t us = 0;
        while (ms < 500) {
            ms += GLCubeWindow::scaled_milliseconds(1000, t.speed, &carry);
            us += 1000;
        }
        EXPECT_NEAR(us / 1e6, t.seconds, 0.0015) << "speed " << t.speed;
    }
}

}  // namespace
