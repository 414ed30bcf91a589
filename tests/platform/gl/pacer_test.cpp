// The frame pacer: the period by renderer and frame delay, when the next
// frame is due, and StopPacing's end of the waits.
#include "platform/gl/frame_pacer.h"
#include "platform/kits/kernel.h"
#include "thread_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct PeriodCase {
    bool software;
    bigtime_t delay_us;
    bigtime_t period_us;
};
constexpr PeriodCase kPeriodCases[] = {
    // software  delay     period
    {true,       0,        33333},   // 30 frames a second
    {false,      0,        16666},   // 60
    {true,       100000,   100000},  // a longer delay wins
    {false,      50000,    50000},
    {true,       1000,     33333},   // a shorter one changes nothing
    {false,      16667,    16667},
    {true,       -5000,    33333},   // a negative delay counts as none
};

TEST(FramePacer, PeriodByRendererAndDelay) {
    for (const PeriodCase& c : kPeriodCases) {
        SCOPED_TRACE(std::string(c.software ? "software" : "GPU") + ", delay " + std::to_string(c.delay_us));
        EXPECT_EQ(frame_period_for(c.software, c.delay_us < 0 ? 0 : c.delay_us), c.period_us);
        FramePacer pacer(c.delay_us);
        pacer.SetSoftware(c.software);
        EXPECT_EQ(pacer.Period(), c.period_us);
        EXPECT_EQ(pacer.Software(), c.software);
    }
}

struct DueCase {
    bigtime_t last_due, period, now;
    bigtime_t due;
};
constexpr DueCase kDueCases[] = {
    // last     period  now      due
    {0,         33333,  500000,  500000},   // the first frame: at once
    {1000000,   33333,  1010000, 1033333},  // early: one period after the last
    {1000000,   33333,  1033333, 1033333},  // on time
    {1000000,   33333,  1050000, 1033333},  // late by under a period: the rate holds (no wait)
    {1000000,   33333,  1066666, 1033333},  // late by exactly a period: still kept
    {1000000,   33333,  1066667, 1066667},  // later: the count starts afresh now
    {1000000,   33333,  9000000, 9000000},  // after a long stop: at once
};

TEST(FramePacer, NextFrameDue) {
    for (const DueCase& c : kDueCases) {
        EXPECT_EQ(next_frame_due(c.last_due, c.period, c.now), c.due)
            << "last " << c.last_due << ", now " << c.now;
    }
}

TEST(FramePacer, PacesOnePeriodApartAndSleepsBetween) {
    FramePacer pacer;
    pacer.SetSoftware(true);
    const bigtime_t t0 = system_time();
    for (int i = 0; i < 6; ++i) pacer.Pace();  // the first returns at once
    EXPECT_GE(system_time() - t0, 5 * kSoftwareFramePeriod * 98 / 100) << "never faster than the pace";
}

TEST(FramePacer, StopEndsAWaitAndLaterOnesWaitNoMore) {
    FramePacer pacer(600000000);  // ten minutes between frames
    pacer.Pace();                  // the first frame: no wait
    EXPECT_FALSE(pacer.Stopped());
    const pid_t waiter = thread_state::current_tid();
    std::thread stopper([&] {
        // Stop only once the pacer waits (this thread seen asleep in it),
        // or it would not show that a wait ends.
        EXPECT_TRUE(thread_state::wait_until_sleeping(waiter));
        pacer.Stop();
    });
    const bigtime_t t0 = system_time();
    pacer.Pace();
    stopper.join();
    EXPECT_TRUE(pacer.Stopped());
    const bigtime_t t1 = system_time();
    pacer.Pace();
    pacer.Pace();
    // Far below the ten minutes a wait would take, far above a busy
    // machine's delay in waking the waiter.
    EXPECT_LT(t1 - t0, 60000000) << "woken by Stop";
    EXPECT_LT(system_time() - t1, 60000000) << "no waits after Stop";
}

}  // namespace
