// The GL window's choices made without a display: extension lists and
// renderer names, the cheapest framebuffer configuration, the rows that
// InitializeGL asks GLX for, and where the drawable goes in its window.
#include <gtest/gtest.h>  // before X11's macros

#include "platform/gl/gl_backend.h"
#include "platform/gl/multisample.h"
#include "platform/gl/gl_strings.h"
#include "platform/x11/glx_context.h"

#include <algorithm>
#include <vector>

namespace {

// Runs table-driven checks of the pure functions behind the GL window's setup, so no GLX context
// or X server is needed. Each table row holds inputs and the expected answer, and a TEST loops
// over the rows with EXPECT_EQ, so one failing row does not hide the ones after it. The tables for
// configurations expect an index into the row's own candidate list, which makes the order of
// candidates part of the case. The cheapest-configuration table is used twice, once without a
// wanted sample count and once with 0, and both calls must agree.
struct ExtensionCase {
    const char* list;
    const char* name;
    bool found;
};
const ExtensionCase kExtensionCases[] = {
    {"GLX_EXT_swap_control GLX_MESA_swap_control", "GLX_EXT_swap_control", true},
    {"GLX_EXT_swap_control GLX_MESA_swap_control", "GLX_MESA_swap_control", true},
    {"GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},   // a longer name is another
    {"GLX_XEXT_swap_control", "GLX_EXT_swap_control", false},       // so is one that ends with it
    {"A GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
    {"", "GLX_EXT_swap_control", false},
    {nullptr, "GLX_EXT_swap_control", false},
};

TEST(GLStrings, ExtensionListHoldsWholeNamesOnly) {
    for (const ExtensionCase& c : kExtensionCases)
        EXPECT_EQ(has_extension(c.list, c.name), c.found) << (c.list ? c.list : "(null)") << " / " << c.name;
}

struct RendererCase {
    const char* renderer;
    bool software;
};
// The AMD row names LLVM just as the llvmpipe row does, so a match on LLVM alone would wrongly
// class a hardware driver as software. A null name counts as not software.
const RendererCase kRendererCases[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Mesa X11 swrast", true},
    {"Software Rasterizer", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
    {nullptr, false},
};

TEST(GLStrings, SoftwareRenderersByName) {
    for (const RendererCase& c : kRendererCases)
        EXPECT_EQ(is_software_renderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

// GLX treats colour and depth sizes as minimums, so the fallback row's 1 accepts any size above
// zero, where the preferred row insists on 8 and 24.
TEST(GLConfig, RowsForInitializeGL) {
    EXPECT_EQ(gl_config_row(true).channel_bits, 8);
    EXPECT_EQ(gl_config_row(true).depth_bits, 24);
    EXPECT_TRUE(gl_config_row(true).direct_only);
    EXPECT_EQ(gl_config_row(false).channel_bits, 1);
    EXPECT_EQ(gl_config_row(false).depth_bits, 1);
    EXPECT_FALSE(gl_config_row(false).direct_only);
    // Every row asks for double buffering and its depth.
    for (bool preferred : {true, false}) {
        const std::vector<int> a = fbconfig_attributes(gl_config_row(preferred));
        // An ASSERT, because back() on an empty vector is undefined; it ends the test here
        // instead.
        ASSERT_FALSE(a.empty());
        // GLX reads the list up to None, so the terminator has to be the last element.
        EXPECT_EQ(a.back(), None);
        auto value_of = [&](int key) {
            // Keys sit at even places with their values after them. Testing i + 1 against the size
            // stops before the lone None and cannot wrap round on an empty list.
            for (size_t i = 0; i + 1 < a.size(); i += 2)
                if (a[i] == key) return a[i + 1];
            // No expected value below is negative, so a missing key fails its comparison.
            return -1;
        };
        EXPECT_EQ(value_of(GLX_DOUBLEBUFFER), True);
        EXPECT_EQ(value_of(GLX_DEPTH_SIZE), gl_config_row(preferred).depth_bits);
        EXPECT_EQ(value_of(GLX_RED_SIZE), gl_config_row(preferred).channel_bits);
    }
}

struct CheapestCase {
    const char* name;
    std::vector<GLConfigExtras> candidates;  // samples, depth, stencil, accum, keeps back
    // Index into candidates, or -1 when there are none.
    int cheapest;
};
// Rows with four numbers leave the back-buffer flag at its default. That flag only breaks ties: a
// 24-bit depth that keeps its back buffer still loses to a 16-bit one that does not.
const CheapestCase kCheapestCases[] = {
    {"none", {}, -1},
    {"one", {{0, 24, 8, 0}}, 0},
    {"shallower depth", {{0, 32, 0, 0}, {0, 24, 0, 0}, {0, 24, 8, 0}}, 1},
    {"no stencil", {{0, 24, 8, 0}, {0, 24, 0, 0}}, 1},
    {"samples outweigh depth", {{4, 16, 0, 0}, {0, 32, 8, 16}}, 1},
    {"depth outweighs stencil and accumulation", {{0, 24, 0, 16}, {0, 16, 8, 16}}, 1},
    {"first of equals", {{0, 24, 0, 0}, {0, 24, 0, 0}}, 0},
    {"of equals one that keeps its back buffer", {{0, 24, 0, 0, false}, {0, 24, 0, 0, true}, {0, 24, 0, 0, true}}, 1},
    {"keeping its back buffer weighs less than cost", {{0, 24, 8, 0, true}, {0, 24, 0, 0, false}}, 1},
    {"a cheaper one after a keeping one", {{0, 24, 0, 0, true}, {0, 16, 0, 0, false}}, 1},
};

TEST(GLConfig, CheapestConfiguration) {
    for (const CheapestCase& c : kCheapestCases) EXPECT_EQ(cheapest_config(c.candidates), c.cheapest) << c.name;
}

// The choice for a number of samples a pixel: exactly that many, else the
// most below it, else none; more than asked for only when nothing else is
// offered; and among equals in samples the cheapest in the rest.
struct SamplesCase {
    const char* name;
    std::vector<GLConfigExtras> candidates;  // samples, depth, stencil, accum
    int wanted;
    int chosen;
};
// Sample count is settled before cost. With 0, 2, 4 and 8 offered and 4 wanted, index 2 wins
// although it alone carries a stencil; with 8 or 0 offered, the plain one wins despite its deeper
// buffers.
const SamplesCase kSamplesCases[] = {
    {"llvmpipe's kinds, 4 wanted", {{0, 24, 0, 0}, {2, 24, 0, 0}, {4, 24, 8, 0}, {8, 24, 0, 0}}, 4, 2},
    {"llvmpipe's kinds, none wanted", {{8, 24, 0, 0}, {4, 24, 8, 0}, {0, 24, 8, 0}, {2, 24, 0, 0}}, 0, 2},
    {"4 wanted, the cheapest of the 4-sample ones", {{4, 32, 8, 0}, {4, 24, 0, 0}, {0, 16, 0, 0}}, 4, 1},
    {"at most 2 offered", {{0, 24, 0, 0}, {2, 32, 8, 16}}, 4, 1},
    {"no multisampled configuration: the plain one", {{0, 32, 8, 0}, {0, 24, 0, 0}}, 4, 1},
    {"only more than wanted: fewer than 8 preferred", {{16, 24, 0, 0}, {8, 24, 0, 0}}, 4, 1},
    {"none beats more than wanted", {{8, 16, 0, 0}, {0, 32, 8, 16}}, 4, 1},
    {"nothing at all", {}, 4, -1},
};

TEST(GLConfig, SamplesNearestTheWantedNumber) {
    for (const SamplesCase& c : kSamplesCases)
        EXPECT_EQ(cheapest_config(c.candidates, c.wanted), c.chosen) << c.name;
    // Without a wanted number the choice is the cheapest, as before.
    for (const CheapestCase& c : kCheapestCases)
        EXPECT_EQ(cheapest_config(c.candidates, 0), c.cheapest) << c.name;
}

TEST(Multisample, ShortfallOrdersSampleCounts) {
    // For 4 wanted: 4, 3, 2, 1, 0, then 5, 8, 16.
    const int order[] = {4, 3, 2, 1, 0, 5, 8, 16};
    // Strict steps between neighbours prove the whole order, so even 0 samples ranks ahead of 5.
    for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; ++i)
        EXPECT_LT(sample_shortfall(order[i], 4), sample_shortfall(order[i + 1], 4)) << order[i];
    EXPECT_EQ(sample_shortfall(0, 0), 0);
    EXPECT_LT(sample_shortfall(0, 0), sample_shortfall(2, 0));
    // The tests' usual wanted number, 4, is tied here to the constant itself.
    EXPECT_EQ(kAntialiasSamples, 4);
}

struct DrawableCase {
    const char* name;
    bool limited;
    // Ignored when limited is false: the first row's 10 to 20 still yields the whole window.
    BRect limit;
    int width, height;
    BRect drawable;
};
// Right and bottom edges are inclusive, so a 320 by 240 window ends at 319, 239. A limit starting
// at 500, 500 is pulled back to that last pixel, and one whose right lies left of its left edge
// shrinks to its top-left pixel, so the drawable is never empty in these rows.
const DrawableCase kDrawableCases[] = {
    {"whole window", false, BRect(10, 10, 20, 20), 320, 240, BRect(0, 0, 319, 239)},
    {"inside", true, BRect(40, 0, 279, 239), 320, 240, BRect(40, 0, 279, 239)},
    {"past the right and bottom", true, BRect(100, 100, 900, 900), 320, 240, BRect(100, 100, 319, 239)},
    {"before the left and top", true, BRect(-50, -20, 99, 99), 320, 240, BRect(0, 0, 99, 99)},
    {"wholly outside: one pixel", true, BRect(500, 500, 600, 600), 320, 240, BRect(319, 239, 319, 239)},
    {"turned round: one pixel", true, BRect(50, 50, 10, 10), 320, 240, BRect(50, 50, 50, 50)},
};

TEST(GLBackend, DrawableClampedToItsWindow) {
    for (const DrawableCase& c : kDrawableCases)
        EXPECT_EQ(clamp_drawable(c.limited, c.limit, c.width, c.height), c.drawable) << c.name;
}

}  // namespace
