// A window's scale as the compositor's news makes it: the outputs the
// window is on, the compositor's preferred fractional scale, the scale its
// sizes are in and the physical size its user was last told.  No Wayland
// calls: the window's owner feeds it and guards it with its own lock.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_SCALE_TRACKER_H
#define QUINDLE_PLATFORM_WAYLAND_WL_SCALE_TRACKER_H

#include "platform/kits/defs.h"
#include "platform/wayland/wl_scale.h"

#include <functional>
#include <vector>

class WlScaleTracker {
public:
    // The integer scale of an output (any key the owner uses for it).
    using OutputScale = std::function<int(const void* output)>;

    // `fractional`: the window can take a fractional scale (a viewport
    // for its drawable); `output_scale` tells an output's integer scale;
    // `fallback`: the output the window is to cover before it is on any
    // (null: none); width x height the physical size told at first.
    WlScaleTracker(bool fractional, OutputScale output_scale, const void* fallback, int width, int height);

    // The window is now on, or no longer on, `output`.
    void enter(const void* output);
    void leave(const void* output);
    // The compositor's preferred fractional scale, in 120ths.
    void prefer(uint32 per_120);

    // The scale the window should have now: the compositor's preferred
    // fractional one (where the window can take it), else the highest of
    // the outputs it is on, else the fallback output's, else 1.
    WlScale wanted() const;
    // The scale the window's sizes are in.
    WlScale scale() const { return scale_; }
    // Takes the wanted scale; true when it changed.
    bool rescale();
    // The window is width x height logical pixels: true, with *w and *h
    // its physical size, when that or the scale is not what was last told
    // (which they then become).
    bool tell(int width, int height, int* w, int* h);

private:
    bool fractional_;
    OutputScale output_scale_;
    const void* fallback_;
    std::vector<const void*> entered_;
    int preferred_120_ = 0;  // 0: not said
    WlScale scale_, told_scale_;
    int told_width_, told_height_;
};

#endif
