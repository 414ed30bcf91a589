// The EGL configuration choice: exactly 8 bits a channel where that is
// asked for, whatever EGL lists first, and the cheapest that fits.
#include "platform/wayland/egl_config.h"

#include <gtest/gtest.h>

namespace {

// A window-renderable desktop OpenGL configuration.
EglConfigInfo config(int bits, int alpha, int depth, int stencil = 0, int samples = 0) {
    EglConfigInfo c;
    c.red = c.green = c.blue = bits;
    c.alpha = alpha;
    c.depth = depth;
    c.stencil = stencil;
    c.samples = samples;
    c.window = c.opengl = true;
    return c;
}

EglConfigInfo not_for_windows(EglConfigInfo c) {
    c.window = false;
    return c;
}
EglConfigInfo not_for_opengl(EglConfigInfo c) {
    c.opengl = false;
    return c;
}
EglConfigInfo luminance(EglConfigInfo c) {
    c.rgb = false;
    return c;
}

struct Case {
    const char* what;
    std::vector<EglConfigInfo> configs;
    int preferred;  // index chosen when asking for the preferred configuration
    int plain;      // index chosen by the fallback
};

TEST(EglConfig, ChoosesExactlyEightBitsAndTheCheapest) {
    const Case cases[] = {
        {"Mesa's order: 10-bit first",
         {config(10, 2, 24, 8), config(10, 0, 24), config(8, 8, 24, 8), config(8, 8, 24), config(8, 0, 24),
          config(8, 0, 32), config(8, 0, 24, 0, 4)},
         4, 4},
        {"only 10-bit", {config(10, 2, 24), config(10, 0, 24)}, -1, 1},
        {"16-bit colour", {config(5, 0, 16)}, -1, 0},
        {"too little depth for the preferred", {config(8, 0, 16), config(8, 0, 24, 8)}, 1, 0},
        {"no depth buffer", {config(8, 0, 0), config(10, 0, 0)}, -1, -1},
        {"not for windows, not for OpenGL, not RGB",
         {not_for_windows(config(8, 0, 24)), not_for_opengl(config(8, 0, 24)), luminance(config(8, 0, 24)),
          config(8, 8, 24)},
         3, 3},
        {"the first of equals", {config(8, 0, 24), config(8, 0, 24)}, 0, 0},
        {"multisampling costs most", {config(8, 0, 24, 0, 4), config(8, 8, 32, 8)}, 1, 1},
        {"none at all", {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_egl_config(c.configs, true), c.preferred);
        EXPECT_EQ(choose_egl_config(c.configs, false), c.plain);
    }
}

// With a number of samples a pixel wanted: exactly that many, else the most
// below it, else none (a driver without multisampled configurations), never
// more while fewer are offered; the channel and depth rules stay first.
TEST(EglConfig, SamplesNearestTheWantedNumber) {
    struct SamplesCase {
        const char* what;
        std::vector<EglConfigInfo> configs;
        int wanted;
        int preferred, plain;
    };
    const SamplesCase cases[] = {
        {"Mesa's order, 4 wanted",
         {config(10, 0, 24, 0, 4), config(8, 8, 24, 8, 4), config(8, 0, 24), config(8, 0, 24, 0, 4),
          config(8, 0, 24, 0, 8)},
         4, 3, 3},
        {"none wanted", {config(8, 0, 24, 0, 4), config(8, 0, 24)}, 0, 1, 1},
        {"at most 2", {config(8, 0, 24), config(8, 0, 24, 0, 2)}, 4, 1, 1},
        {"no multisampled configuration", {config(8, 8, 24, 8), config(8, 0, 24)}, 4, 1, 1},
        {"8-bit first even when only 10-bit multisamples", {config(10, 0, 24, 0, 4), config(8, 0, 24)}, 4, 1, 0},
        {"only more than wanted", {config(8, 0, 24, 0, 16), config(8, 0, 24, 0, 8)}, 4, 1, 1},
        {"none beats more than wanted", {config(8, 0, 24, 0, 8), config(8, 8, 32, 8)}, 4, 1, 1},
    };
    for (const SamplesCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_egl_config(c.configs, true, c.wanted), c.preferred);
        EXPECT_EQ(choose_egl_config(c.configs, false, c.wanted), c.plain);
    }
}

}  // namespace
