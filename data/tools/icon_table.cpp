// Writes the window icon's pixel table, a C++ header, from the icon's PNG
// pictures: run at build time so that the table always matches the PNGs.
//
//   icon_table OUTPUT.h PICTURE.png...
//
// The table holds, for each picture in the order given, its width, its
// height and then width x height pixels, row by row from the top left, each
// 0xAARRGGBB with the alpha not premultiplied, as a window's _NET_WM_ICON
// wants them.  A picture that cannot be read ends it with one line on
// standard error and status 1, and no header is written.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// Reads the PNG at `path` into *out as non-premultiplied ARGB; false with
// *error set when it cannot.
bool read_picture(const char* path, Picture* out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        *error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_ARGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    out->argb.resize(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < out->argb.size(); ++i) {
        const png_byte* p = &bytes[4 * i];
        out->argb[i] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    return true;
}

// The header's text for `pictures`.
std::string header_text(const std::vector<Picture>& pictures) {
    std::string s =
        "// Made at build time from the icon's PNG pictures (data/icons/); not\n"
        "// checked in.  Quindle's icon for a window's _NET_WM_ICON: for each size\n"
        "// its width, its height and then width x height pixels, row by row from\n"
        "// the top left, each 0xAARRGGBB with the alpha not premultiplied, as the\n"
        "// property wants them (widen each to a long for XChangeProperty's\n"
        "// format 32).\n"
        "#ifndef QUINDLE_ICON_H\n"
        "#define QUINDLE_ICON_H\n\n"
        "#include <cstdint>\n\n"
        "constexpr std::uint32_t kQuindleIcon[] = {\n";
    char cell[16];
    for (const Picture& p : pictures) {
        s += "    // " + std::to_string(p.width) + " x " + std::to_string(p.height) + "\n";
        s += "    " + std::to_string(p.width) + ", " + std::to_string(p.height) + ",\n";
        for (std::size_t i = 0; i < p.argb.size(); ++i) {
            std::snprintf(cell, sizeof cell, "0x%08x,", unsigned(p.argb[i]));
            s += (i % 6 == 0 ? "    " : " ") + std::string(cell);
            if (i % 6 == 5 || i + 1 == p.argb.size()) s += "\n";
        }
    }
    s += "};\n\n#endif\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "icon_table: usage: icon_table OUTPUT.h PICTURE.png...\n");
        return 1;
    }
    std::vector<Picture> pictures;
    for (int i = 2; i < argc; ++i) {
        Picture p;
        std::string error;
        if (!read_picture(argv[i], &p, &error)) {
            std::fprintf(stderr, "icon_table: cannot read the picture %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        pictures.push_back(std::move(p));
    }
    const std::string text = header_text(pictures);
    const std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "icon_table: cannot write %s: %s\n", tmp.c_str(), std::strerror(errno));
        return 1;
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "icon_table: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
