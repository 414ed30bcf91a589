// Test support: RGB pictures read back from the screen or a GL frame, the
// comparisons the drawing tests need, and PNG output for a failing case.
#ifndef QUINDLE_TESTS_IMAGE_H
#define QUINDLE_TESTS_IMAGE_H

#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row 0 at the top
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Reads window w of display d (the root window for a whole screenshot).
// Returns an empty image when the window cannot be read.
Image capture_window(Display* d, Window w);
// Reads the current GL context's colour buffer (glReadPixels), top row first.
Image read_gl_frame(int width, int height);
// Where write_png puts `path`: a relative one under the build folder's
// test-pictures/, so that a failing test never writes into the folder it
// was run from; an absolute one as it is.
std::string picture_path(const std::string& path);
// Writes the image as an 8-bit RGB PNG at picture_path(path); false on
// failure.
bool write_png(const Image& img, const std::string& path);

// Count of pixels within `tol` of (r, g, b) on every channel.
size_t count_near(const Image& img, int r, int g, int b, int tol);
// Count of pixels whose channels differ by more than `tol` between a and b
// (which must be the same size; otherwise every pixel counts).
size_t count_different(const Image& a, const Image& b, int tol);

#endif
