/*
 * Shares a window's visibility between threads: setters update it under the mutex and wake every
 * waiter, which then compares the view with the one it knew.
 */
#include "platform/gl/visibility.h"

#include "platform/kits/kernel.h"

#include <chrono>

void VisibilityState::SetSeen(bool seen) {
    std::lock_guard<std::mutex> g(mutex_);
    // An unchanged state wakes nobody.
    if (view_.seen == seen) return;
    view_.seen = seen;
    cv_.notify_all();
}

void VisibilityState::Damage() {
    std::lock_guard<std::mutex> g(mutex_);
    // A count, not a flag: a waiter that knew 4 sees 5 even if the damage came before it slept.
    ++view_.damage;
    cv_.notify_all();
}

void VisibilityState::Stop() {
    std::lock_guard<std::mutex> g(mutex_);
    view_.stopped = true;
    cv_.notify_all();
}

Visibility VisibilityState::Now() const {
    std::lock_guard<std::mutex> g(mutex_);
    return view_;
}

Visibility VisibilityState::WaitForChange(const Visibility& known, bigtime_t deadline) const {
    std::unique_lock<std::mutex> g(mutex_);
    auto changed = [&] { return view_ != known; };
    if (deadline == 0) {
        cv_.wait(g, changed);
    } else {
        // system_time() runs on the steady clock: a deadline in its terms.
        const bigtime_t left = deadline - system_time();
        if (left > 0) cv_.wait_for(g, std::chrono::microseconds(left), changed);
    }
    return view_;
}
