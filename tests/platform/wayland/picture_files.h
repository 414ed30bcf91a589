// Test support: screenshots as the Wayland tools write them (grim's PPM,
// weston-screenshooter's PNG) read into an Image.
#ifndef QUINDLE_TESTS_WAYLAND_PICTURE_FILES_H
#define QUINDLE_TESTS_WAYLAND_PICTURE_FILES_H

#include "image.h"

#include <string>

// A binary PPM (P6, maxval 255); empty when the text is not one.
Image parse_ppm(const std::string& bytes);
// An 8-bit RGB or RGBA PNG file (alpha dropped); empty when unreadable.
Image read_png(const std::string& path);

// Writes a failing case's screenshot as a PNG into the build's test folder,
// named after the running test and `what`; returns the path.
std::string keep_shot(const Image& shot, const std::string& what);

#endif
