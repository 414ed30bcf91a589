// Frame pacing: a fixed rate by renderer, never bought with spare CPU.
// Mesa's software rasterisers show 30 frames a second (the turns look
// smooth at 30, and every frame more is CPU taken from the user's work);
// a GPU shows 60, or the display's refresh where swap control ties the
// swap to it.  A frame delay (XScreenSaver's -delay) only lengthens the
// period.  Free of any window system: every back end paces the same way.
#ifndef QUINDLE_PLATFORM_GL_FRAME_PACER_H
#define QUINDLE_PLATFORM_GL_FRAME_PACER_H

#include "platform/kits/defs.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

constexpr bigtime_t kSoftwareFramePeriod = 1000000 / 30;
constexpr bigtime_t kHardwareFramePeriod = 1000000 / 60;

// The period between two shown frames: the renderer's pace, or the delay
// when that is longer.
bigtime_t frame_period_for(bool software, bigtime_t delay_us);

// When the frame after one due at `last_due` is due (0: no frame yet): one
// period later, or `now` when that has passed by more than a period (a
// frame late by less than a period keeps the rate, a later one starts the
// count afresh).
bigtime_t next_frame_due(bigtime_t last_due, bigtime_t period, bigtime_t now);

class FramePacer {
public:
    // delay_us: the least time between two frames (negative counts as 0).
    explicit FramePacer(bigtime_t delay_us = 0);

    // Whether the renderer is a software one; any thread.
    void SetSoftware(bool software) { software_.store(software); }
    bool Software() const { return software_.load(); }
    // The period between two shown frames; any thread.
    bigtime_t Period() const { return frame_period_for(software_.load(), delay_); }

    // Sleeps until the next frame is due; called by one thread, once after
    // each shown frame.  Returns at once after Stop().
    void Pace();
    // From any thread: a wait in Pace ends at once, and later ones wait no
    // more (the window is ending).
    void Stop();
    bool Stopped() const;

private:
    const bigtime_t delay_;
    std::atomic<bool> software_{false};
    bigtime_t last_due_ = 0;  // Pace's caller only
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

#endif
