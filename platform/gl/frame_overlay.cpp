/*
 * Turns frame times and CPU readings into two text lines. One thread counts without a lock, and
 * only the finished lines are shared under mutex_. CPU time is read just when a count starts or
 * ends, not on each frame.
 */
#include "platform/gl/frame_overlay.h"

#include <cstdio>
#include <ctime>

bigtime_t process_cpu_time() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string fps_line(double frames_per_second) {
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %.1f", frames_per_second);
    return text;
}

std::string load_line(double percent) {
    char text[32];
    std::snprintf(text, sizeof text, "Load: %.1f%%", percent);
    return text;
}

FrameFigures::FrameFigures(bigtime_t interval) : interval_(interval) {}

bool FrameFigures::FrameShown(bigtime_t now, const std::function<bigtime_t()>& cpu) {
    // Time without frames would drag the rate down, so a gap drops the count and leaves the old
    // lines standing.
    const bool gap = last_frame_ == 0 || now - last_frame_ >= interval_;
    last_frame_ = now;
    if (gap) {
        since_ = now;
        cpu_since_ = cpu();
        frames_ = 0;
        return false;
    }
    // The frame that opened the count is not included: 30 more over 1000000 us give 30.0.
    ++frames_;
    if (now - since_ < interval_) return false;
    const bigtime_t cpu_now = cpu();
    const double wall = double(now - since_);
    std::string fps = fps_line(double(frames_) * 1e6 / wall);
    // 250000 us of CPU in 1000000 us give 25.0; several busy threads can pass 100.
    std::string load = load_line(double(cpu_now - cpu_since_) * 100.0 / wall);
    {
        // Both lines change under one lock, so Text() never mixes two counts.
        std::lock_guard<std::mutex> g(mutex_);
        lines_[0] = std::move(fps);
        lines_[1] = std::move(load);
    }
    since_ = now;
    cpu_since_ = cpu_now;
    frames_ = 0;
    return true;
}

std::string FrameFigures::Line(int index) const {
    std::lock_guard<std::mutex> g(mutex_);
    return index == 0 || index == 1 ? lines_[index] : std::string();
}

std::string FrameFigures::Text() const {
    std::lock_guard<std::mutex> g(mutex_);
    return lines_[0].empty() ? std::string() : lines_[0] + "\n" + lines_[1];
}
