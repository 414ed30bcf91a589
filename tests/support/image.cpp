/*
 * Fills an Image from an X window or from the current GL context, writes one out as a PNG, and
 * counts pixels by colour or by difference. Both readers deliver rows from the top down, so their
 * pictures can be compared with each other and written without reordering.
 */
#include "image.h"

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <sys/stat.h>

Image capture_window(Display* d, Window w) {
    Image img;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d, w, &attr)) return img;
    XImage* xi = XGetImage(d, w, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
    if (!xi) return img;
    img.width = attr.width;
    img.height = attr.height;
    img.pixels.resize(size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699
            // becomes (51, 102, 153).
            unsigned long p = XGetPixel(xi, x, y);
            img.pixels[size_t(y) * img.width + x] = {uint8_t((p >> 16) & 0xff), uint8_t((p >> 8) & 0xff),
                                                     uint8_t(p & 0xff)};
        }
    XDestroyImage(xi);
    return img;
}

Image read_gl_frame(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    std::vector<uint8_t> raw(size_t(width) * height * 3);
    // With GL's default alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15 and
    // overrun `raw`. The setting stays in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    img.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // GL's first row is the bottom one: at height 4, row 0 of the image comes from row 3
            // of `raw`.
            const uint8_t* s = &raw[(size_t(height - 1 - y) * width + x) * 3];
            img.pixels[size_t(y) * width + x] = {s[0], s[1], s[2]};
        }
    return img;
}

std::string picture_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return std::string(QUINDLE_TEST_PICTURES_DIR) + "/" + path;
}

bool write_png(const Image& img, const std::string& path) {
    mkdir(QUINDLE_TEST_PICTURES_DIR, 0755);  // there already, as a rule
    FILE* f = std::fopen(picture_path(path).c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero, so a
    // failure in any later png call also ends in this clean-up.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rgb is three bytes without padding, so a row of pixels already has the layout libpng
    // expects.
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&img.pixels[size_t(y) * img.width]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a full disk can first show here.
    return std::fclose(f) == 0;
}

// The bound is inclusive, so a `tol` of 0 counts exact matches. The channels are promoted to int,
// which lets the differences go negative before std::abs.
size_t count_near(const Image& img, int r, int g, int b, int tol) {
    size_t n = 0;
    for (const Rgb& p : img.pixels)
        if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol) ++n;
    return n;
}

size_t count_different(const Image& a, const Image& b, int tol) {
    // Returns the larger pixel count, so a failed, empty capture differs from a real picture in
    // every pixel; two empty images give 0.
    if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb &p = a.pixels[i], &q = b.pixels[i];
        if (std::abs(p.r - q.r) > tol || std::abs(p.g - q.g) > tol || std::abs(p.b - q.b) > tol) ++n;
    }
    return n;
}
