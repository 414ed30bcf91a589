#include "platform/wayland/wl_scale.h"

#include <algorithm>
#include <climits>
#include <numeric>

WlScale WlScale::fractional(int per_120) { return WlScale(std::clamp(per_120, kUnit, kMaxFactor * kUnit)); }

WlScale WlScale::integer(int factor) { return WlScale(std::clamp(factor, 1, kMaxFactor) * kUnit); }

int WlScale::physical(int logical) const {
    const long long p = ((long long)logical * per_120_ + kUnit / 2) / kUnit;
    return int(std::clamp<long long>(p, INT_MIN, INT_MAX));
}

int WlScale::grid_physical() const { return per_120_ / std::gcd(per_120_, kUnit); }

int WlScale::grid_logical() const { return kUnit / std::gcd(per_120_, kUnit); }

int WlScale::logical(int physical_on_grid) const { return physical_on_grid / grid_physical() * grid_logical(); }

WlPixelRect WlScale::snap_out(const WlPixelRect& r, int width, int height) const {
    const long long g = grid_physical();
    // One axis: [start, start + length) grown out to the grid, then kept
    // inside [0, size).  In 64 bits: a far corner cannot overflow.
    auto snap = [g](int start, int length, int size, int* out_start, int* out_length) {
        const long long edge = std::max(size, 1);
        // The last grid line inside the window; its edge when none but 0 is.
        const long long last = edge >= g ? edge / g * g : edge;
        const long long end = (long long)start + std::max(length, 0);
        long long s = std::max(0, start) / g * g;
        long long e = std::min(last, (std::max(end, s + 1) + g - 1) / g * g);
        if (s >= e) s = std::max(0LL, e - g);
        *out_start = int(s);
        *out_length = int(e - s);
    };
    WlPixelRect out;
    snap(r.x, r.width, width, &out.x, &out.width);
    snap(r.y, r.height, height, &out.y, &out.height);
    return out;
}
