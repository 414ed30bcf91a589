#include "window_fixture.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>

std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    closedir(dir);
    return names;
}

double time_ms(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

namespace {
// Sticker colour classes: which channels are high (> 0.55 of the brightest),
// which low (< 0.35), for red, yellow, orange, white, blue, green.
struct HueRule {
    int r, g, b;  // 1 high, 0 low, 2 between
};
constexpr HueRule kHueRules[6] = {
    {1, 0, 0},  // red
    {1, 1, 0},  // yellow
    {1, 2, 0},  // orange
    {1, 1, 1},  // white
    {0, 0, 1},  // blue
    {0, 1, 0},  // green
};

// Which class a channel value falls in, relative to the pixel's brightest.
int level(int v, int top) {
    if (v > top * 55 / 100) return 1;
    if (v < top * 35 / 100) return 0;
    return 2;
}
}  // namespace

int ColourCounts::sticker_colours(size_t at_least) const {
    return int(std::count_if(std::begin(sticker), std::end(sticker), [&](size_t n) { return n >= at_least; }));
}

ColourCounts count_colours(const Image& img) {
    ColourCounts c;
    for (const Rgb& p : img.pixels) {
        const int top = std::max({p.r, p.g, p.b});
        if (top == 0) {
            ++c.black;
            continue;
        }
        if (top < 60) continue;  // shaded body faces and edges
        for (int k = 0; k < 6; ++k) {
            const HueRule& h = kHueRules[k];
            if (level(p.r, top) == h.r && level(p.g, top) == h.g && level(p.b, top) == h.b) {
                // White must also be bright; the others are told by hue.
                if (k == 3 && top < 150) break;
                ++c.sticker[k];
                break;
            }
        }
    }
    return c;
}

Box lit_box(const Image& img) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb& p = img.at(x, y);
            if (p.r + p.g + p.b < 30) continue;
            if (b.left < 0 || x < b.left) b.left = x;
            if (x > b.right) b.right = x;
            if (b.top < 0) b.top = y;
            b.bottom = y;
        }
    return b;
}
