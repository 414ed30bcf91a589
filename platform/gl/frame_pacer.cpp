/*
 * Pace() works from due times rather than wake-up times, so small delays do not add up.
 */
#include "platform/gl/frame_pacer.h"

#include "platform/kits/kernel.h"

#include <chrono>

bigtime_t frame_period_for(bool software, bigtime_t delay_us) {
    const bigtime_t pace = software ? kSoftwareFramePeriod : kHardwareFramePeriod;
    return delay_us > pace ? delay_us : pace;
}

bigtime_t next_frame_due(bigtime_t last_due, bigtime_t period, bigtime_t now) {
    const bigtime_t due = last_due + period;
    // With period 16666 and last_due 100000, due is 116666: at 130000 that stands and Pace() does
    // not wait, at 140000 the count restarts from now.
    if (last_due == 0 || due + period < now) return now;
    return due;
}

FramePacer::FramePacer(bigtime_t delay_us) : delay_(delay_us < 0 ? 0 : delay_us) {}

void FramePacer::Pace() {
    const bigtime_t now = system_time();
    const bigtime_t due = next_frame_due(last_due_, Period(), now);
    last_due_ = due;
    if (due <= now) return;
    std::unique_lock<std::mutex> g(mutex_);
    // The predicate catches a Stop() made before the wait and ignores spurious wake-ups.
    cv_.wait_for(g, std::chrono::microseconds(due - now), [this] { return stopped_; });
}

void FramePacer::Stop() {
    std::lock_guard<std::mutex> g(mutex_);
    stopped_ = true;
    cv_.notify_all();
}

bool FramePacer::Stopped() const {
    std::lock_guard<std::mutex> g(mutex_);
    return stopped_;
}
