// A surface's scale: how many physical pixels of the output one logical
// pixel of the surface covers, in 120ths (wp_fractional_scale_v1's unit;
// an integer wl_output scale s is 120 s).  Subsurfaces sit at whole
// logical pixels and a viewport's size is whole logical pixels, so only
// rectangles on the scale's grid -- multiples of grid_physical() physical
// pixels, which are exactly grid_logical() logical ones -- map buffer
// pixels one to one onto the output's.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_SCALE_H
#define QUINDLE_PLATFORM_WAYLAND_WL_SCALE_H

// A rectangle in whole pixels: its top-left corner and size.
struct WlPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WlPixelRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

class WlScale {
public:
    static constexpr int kUnit = 120;
    // The largest scale a real output has; a compositor's larger one (or
    // one below 1) is taken as the nearest of 1 and this.
    static constexpr int kMaxFactor = 16;

    // Scale 1.
    WlScale() = default;
    // `per_120` 120ths, bounded to 120 ... 120 kMaxFactor (below 120: not
    // meant for a screen saver's panels, or 0 from a confused compositor).
    static WlScale fractional(int per_120);
    // An integer wl_output scale, bounded to 1 ... kMaxFactor.
    static WlScale integer(int factor);

    int per_120() const { return per_120_; }
    // True when the scale is a whole number.
    bool is_integer() const { return per_120_ % kUnit == 0; }
    int integer_factor() const { return per_120_ / kUnit; }

    // The physical pixels a logical length covers (rounded to nearest, as
    // compositors size a fractionally scaled surface's buffer), at most
    // INT_MAX.
    int physical(int logical) const;
    // The grid's step: grid_physical() physical pixels are exactly
    // grid_logical() logical ones (1.5: 3 and 2; 2: 2 and 1; 1.25: 5 and 4).
    int grid_physical() const;
    int grid_logical() const;
    // A physical length on the grid in logical pixels.
    int logical(int physical_on_grid) const;

    // The smallest rectangle on the grid that holds `r` (at least one grid
    // step, or the whole side of a window smaller than one), kept inside a
    // window of width x height physical pixels: a side that would cross
    // the window's edge ends on the last grid line inside it, or at the
    // edge itself when the edge is on the grid or no grid line but 0 is
    // inside; a rectangle wholly past an edge becomes the last step inside.
    WlPixelRect snap_out(const WlPixelRect& r, int width, int height) const;

    bool operator==(const WlScale& o) const { return per_120_ == o.per_120_; }
    bool operator!=(const WlScale& o) const { return per_120_ != o.per_120_; }

private:
    explicit WlScale(int per_120) : per_120_(per_120) {}
    int per_120_ = kUnit;
};

#endif
