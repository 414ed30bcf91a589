// The frame-rate overlay's figures: frames a second and the process's CPU
// load, taken about once a second while frames are shown and kept as they
// are while none are (the show's pause, a window nobody sees).  Free of any
// window system: a back end shows the two lines as it can.
#ifndef QUINDLE_PLATFORM_GL_FRAME_OVERLAY_H
#define QUINDLE_PLATFORM_GL_FRAME_OVERLAY_H

#include "platform/kits/defs.h"

#include <functional>
#include <mutex>
#include <string>

// How often the figures are taken.
constexpr bigtime_t kFigureInterval = 1000000;

// CPU time the process has used, in microseconds: the drawing thread's and
// that of any rasteriser threads the GL driver runs for it.
bigtime_t process_cpu_time();

// The overlay's two lines for a rate and a load: "FPS: 30.0", "Load: 12.3%".
std::string fps_line(double frames_per_second);
std::string load_line(double percent);

class FrameFigures {
public:
    explicit FrameFigures(bigtime_t interval = kFigureInterval);

    // A frame was shown at `now`; `cpu` reads the process's CPU time (asked
    // only when the figures need it).  The first frame, and the first after
    // a gap of an interval or more without frames, starts a new count; a
    // frame an interval or more after the count's start takes the figures
    // over the frames and CPU time since and starts the next count.  True
    // when it took new figures.  One caller thread.
    bool FrameShown(bigtime_t now, const std::function<bigtime_t()>& cpu);

    // The two lines, each empty before the first figures; any thread.
    std::string Line(int index) const;
    // Both lines joined by a newline; empty before the first figures.
    std::string Text() const;

private:
    const bigtime_t interval_;
    // The count (FrameShown's caller only).
    bigtime_t since_ = 0, cpu_since_ = 0, last_frame_ = 0;
    uint64 frames_ = 0;
    mutable std::mutex mutex_;
    std::string lines_[2];
};

#endif
