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

    // Scale 1.
    WlScale() = default;
    // `per_120` 120ths; values below 120 (not meant for a screen saver's
    // panels, and 0 from a confused compositor) count as 120.
    static WlScale fractional(int per_120);
    // An integer wl_output scale; below 1 counts as 1.
    static WlScale integer(int factor);

    int per_120() const { return per_120_; }
    // True when the scale is a whole number.
    bool is_integer() const { return per_120_ % kUnit == 0; }
    int integer_factor() const { return per_120_ / kUnit; }

    // The physical pixels a logical length covers (rounded to nearest, as
    // compositors size a fractionally scaled surface's buffer).
    int physical(int logical) const;
    // The grid's step: grid_physical() physical pixels are exactly
    // grid_logical() logical ones (1.5: 3 and 2; 2: 2 and 1; 1.25: 5 and 4).
    int grid_physical() const;
    int grid_logical() const;
    // A physical length on the grid in logical pixels.
    int logical(int physical_on_grid) const;

    // The smallest rectangle on the grid that holds `r`, kept inside a
    // window of width x height physical pixels (a side that would cross
    // the window's edge ends on the last grid line inside it, or at the
    // edge itself when the edge is on the grid).
    WlPixelRect snap_out(const WlPixelRect& r, int width, int height) const;

    bool operator==(const WlScale& o) const { return per_120_ == o.per_120_; }
    bool operator!=(const WlScale& o) const { return per_120_ != o.per_120_; }

private:
    explicit WlScale(int per_120) : per_120_(per_120) {}
    int per_120_ = kUnit;
};

#endif
