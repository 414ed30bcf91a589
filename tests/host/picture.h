// Test support for the host's tests: what a screenshot shows of the cube.
#ifndef QUINDLE_TESTS_HOST_PICTURE_H
#define QUINDLE_TESTS_HOST_PICTURE_H

#include "image.h"

#include <array>
#include <string>

// The colour classes a pixel of the show falls into.
enum Shade { kBlack, kRed, kYellow, kOrange, kWhite, kBlue, kGreen, kOther, kShadeCount };

struct Census {
    std::array<size_t, kShadeCount> count{};
    // Bounding box of the sticker-coloured pixels.
    int left = -1, top = -1, right = -1, bottom = -1;
    size_t total = 0;
    // How many of the six sticker colours cover at least `min_pixels`.
    int sticker_colours(size_t min_pixels) const;
    double fraction(Shade s) const { return total ? double(count[s]) / double(total) : 0; }
};

// The class of one pixel.
Shade shade_of(const Rgb& p);
// Counts the classes of the pixels of `img` inside the rectangle
// [x0, x1) x [y0, y1) (the whole image by default).
Census census(const Image& img, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
// True when the picture shows the cube on black: mostly black, and at least
// three sticker colours clearly present.
bool shows_cube(const Census& c);
// The pixels of `shot` that are not black outside the box of `c` (the
// cube's stickers, with a margin for its black edges): none where the show
// covers the output.
size_t uncovered(const Image& shot, const Census& c);
// The smallest rectangle [left, right) x [top, bottom) around the black
// areas of `img` inside the given rectangle (the whole image by default),
// less their outermost 4 pixels: where a window of light or grey widgets
// shows the show's picture.  Thin dark lines (marks, glyphs) do not count.
// An empty rectangle (right <= left) when there is none.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox black_area(const Image& img, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
// The part of `img` inside `box` (clipped to the image).
Image part_of(const Image& img, const PixelBox& box);
// Writes `img` to a PNG under the build's test folder for a failing case,
// returning the path.
std::string keep_picture(const Image& img, const std::string& name);

#endif
