#include "platform/wayland/wl_scale.h"

#include <algorithm>
#include <numeric>

WlScale WlScale::fractional(int per_120) { return WlScale(std::max(per_120, kUnit)); }

WlScale WlScale::integer(int factor) { return WlScale(std::max(factor, 1) * kUnit); }

int WlScale::physical(int logical) const {
    return int(((long long)logical * per_120_ + kUnit / 2) / kUnit);
}

int WlScale::grid_physical() const { return per_120_ / std::gcd(per_120_, kUnit); }

int WlScale::grid_logical() const { return kUnit / std::gcd(per_120_, kUnit); }

int WlScale::logical(int physical_on_grid) const { return physical_on_grid / grid_physical() * grid_logical(); }

WlPixelRect WlScale::snap_out(const WlPixelRect& r, int width, int height) const {
    const int g = grid_physical();
    // One axis: [start, end) grown out to the grid, then kept inside [0, size).
    auto snap = [g](int start, int end, int size, int* out_start, int* out_end) {
        int s = std::max(0, start) / g * g;
        int e = (std::max(end, s + 1) + g - 1) / g * g;
        if (e > size) e = size % g == 0 ? size : std::max(g, size / g * g);
        if (s >= e) s = std::max(0, e - g);
        *out_start = s;
        *out_end = e;
    };
    int x0, x1, y0, y1;
    snap(r.x, r.x + r.width, width, &x0, &x1);
    snap(r.y, r.y + r.height, height, &y0, &y1);
    return WlPixelRect{x0, y0, x1 - x0, y1 - y0};
}
