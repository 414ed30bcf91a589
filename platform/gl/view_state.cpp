/*
 * Holds one view behind a mutex: the setters change it and wake the sleepers in WaitForChange, and
 * readers get a copy.
 */
#include "platform/gl/view_state.h"

#include "platform/kits/kernel.h"

#include <chrono>

void ViewState::SetSeen(bool seen) {
    std::lock_guard<std::mutex> g(mutex_);
    if (view_.seen == seen) return;
    view_.seen = seen;
    cv_.notify_all();
}

void ViewState::Damage() {
    std::lock_guard<std::mutex> g(mutex_);
    ++view_.damage;
    cv_.notify_all();
}

void ViewState::Stop() {
    std::lock_guard<std::mutex> g(mutex_);
    view_.stopped = true;
    cv_.notify_all();
}

GLView ViewState::Now() const {
    std::lock_guard<std::mutex> g(mutex_);
    return view_;
}

GLView ViewState::WaitForChange(const GLView& known, bigtime_t deadline) const {
    std::unique_lock<std::mutex> g(mutex_);
    // Compared with the caller's own copy, so a change made before the wait began ends it at once.
    auto changed = [&] { return view_ != known; };
    if (deadline == 0) {
        cv_.wait(g, changed);
    } else {
        // system_time() runs on the steady clock: a deadline in its terms.
        const bigtime_t left = deadline - system_time();
        // A deadline already past skips the wait and returns the view as it is.
        if (left > 0) cv_.wait_for(g, std::chrono::microseconds(left), changed);
    }
    return view_;
}
