// How the show's picture fits a viewport of any shape: the field of view,
// the square of pixels that holds the cube at any turn, and the GL viewport
// kept within the driver's limits.  Pure arithmetic, no GL.
#ifndef QUINDLE_WINDOW_PICTURE_FIT_H
#define QUINDLE_WINDOW_PICTURE_FIT_H

namespace picture_fit {

// The field of view of a window at least as wide as tall, in degrees.
constexpr double kFieldOfView = 40.0;
// The share of the width kept black on each side of a narrow window, where
// the field of view has to widen for the cube to fit.
constexpr double kSideMargin = 1.0 / 20;

// The vertical field of view, in degrees, for a viewport of this aspect
// (width / height): kFieldOfView unless the cube, at any turn, would come
// closer than kSideMargin of the width to the sides; then just wide enough
// to keep that margin.
double vertical_field_of_view(double aspect);

// Half the side of the square, centred in a width x height viewport, that
// holds every pixel of the cube at any turn, in whole pixels (with `margin`
// pixels added).
long cube_square_radius(long width, long height, long margin);

// A GL viewport: origin and size in pixels.
struct Viewport {
    long x, y, width, height;
};

// The viewport that shows a width x height picture centred in a window of
// that size, where (x0, y0) is the window position of GL's pixel (0, 0):
// the whole picture when it is within max_width x max_height, else the
// picture scaled down (aspect kept) to the largest that is, still centred.
Viewport clamp_viewport(long width, long height, long x0, long y0, long max_width, long max_height);

}  // namespace picture_fit

#endif
