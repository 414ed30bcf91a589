/*
 * Keeps the compositor's news apart from the scale in use: enter(), leave() and prefer() only
 * record, rescale() adopts what wanted() derives from the records, and tell() converts sizes at
 * the adopted scale.
 */
#include "platform/wayland/wl_scale_tracker.h"

#include <algorithm>
#include <climits>

WlScaleTracker::WlScaleTracker(bool fractional, OutputScale output_scale, const void* fallback, int width, int height)
    : fractional_(fractional), output_scale_(std::move(output_scale)), fallback_(fallback),
      told_width_(width), told_height_(height) {
    // With a fallback this already calls output_scale_, so the callback must work during
    // construction.
    scale_ = told_scale_ = wanted();
}

void WlScaleTracker::enter(const void* output) {
    // Held once however often it is entered, so one leave() removes it.
    if (std::find(entered_.begin(), entered_.end(), output) == entered_.end()) entered_.push_back(output);
}

void WlScaleTracker::leave(const void* output) {
    entered_.erase(std::remove(entered_.begin(), entered_.end(), output), entered_.end());
}

// Beyond INT_MAX is as far past the bound as INT_MAX.
void WlScaleTracker::prefer(uint32 per_120) { preferred_120_ = int(std::min<uint32>(per_120, INT_MAX)); }

WlScale WlScaleTracker::wanted() const {
    if (preferred_120_ > 0 && fractional_) return WlScale::fractional(preferred_120_);
    int factor = 1;
    for (const void* o : entered_) factor = std::max(factor, output_scale_(o));
    if (entered_.empty() && fallback_) factor = output_scale_(fallback_);
    return WlScale::integer(factor);
}

bool WlScaleTracker::rescale() {
    const WlScale w = wanted();
    if (w == scale_) return false;
    scale_ = w;
    return true;
}

bool WlScaleTracker::tell(int width, int height, int* w, int* h) {
    *w = scale_.physical(width);
    *h = scale_.physical(height);
    // The scale counts too: 1920 logical at scale 1 and 960 at scale 2 are both 1920 physical, yet
    // the change returns true.
    if (*w == told_width_ && *h == told_height_ && scale_ == told_scale_) return false;
    told_width_ = *w;
    told_height_ = *h;
    told_scale_ = scale_;
    return true;
}
