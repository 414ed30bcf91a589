/*
 * Turns screenshot bytes or files into an Image and names the PNG kept for a failing case. Both
 * readers report failure as an empty Image rather than an error, so callers poll on a width above
 * zero. Pixels end up as 8-bit red, green, blue, row by row from the top, whichever reader ran.
 */
#include <gtest/gtest.h>

#include "picture_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <png.h>

Image parse_ppm(const std::string& bytes) {
    Image img;
    size_t at = 0;
    // The header's four words: magic, width, height, maxval, each after
    // white space and comments.
    auto word = [&]() {
        // Loops because white space and comments can alternate before a word. At the end of the
        // input the word is empty, which atoi turns into 0 and the size check rejects.
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (word() != "P6") return img;
    const int width = std::atoi(word().c_str());
    const int height = std::atoi(word().c_str());
    const int maxval = std::atoi(word().c_str());
    // Skips exactly one byte, since a pixel byte may itself have a white-space value.
    ++at;  // the one white-space byte before the pixels
    // For "P6\n2 1\n255\n" the pixels start at 11, so at least 17 bytes are needed.
    if (width <= 0 || height <= 0 || maxval != 255 || bytes.size() < at + size_t(width) * size_t(height) * 3)
        return img;
    img.width = width;
    img.height = height;
    img.pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&bytes[at + i * 3]);
        img.pixels[i] = {p[0], p[1], p[2]};
    }
    return img;
}

Image read_png(const std::string& path) {
    Image img;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports later errors by jumping back here, so a damaged file also gets this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Image();
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    // Greyscale is not expanded above, so it still has one channel and is refused; the rows below
    // need three bytes a pixel.
    if (png_get_channels(png, info) != 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Image();
    }
    img.width = width;
    img.height = height;
    img.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(&img.pixels[size_t(y) * size_t(width)]), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return img;
}

std::string keep_shot(const Image& shot, const std::string& what) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "test") + "." + (info ? info->name() : "") +
                       "-" + what;
    // Parameterised test names contain slashes, which would otherwise name folders:
    // "WaylandShow.X/Sway" becomes "WaylandShow.X_Sway".
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string path = std::string(QUINDLE_TEST_OUTPUT_DIR) + "/" + name + ".png";
    write_png(shot, path);
    return path;
}
