// The frame-rate overlay: white text in the window's bottom-left corner
// when it is on, top-level or embedded, nothing there when it is off,
// figures that match the frames the window really shows, and text that
// grows with the window, reads as the figures and keeps off the cube.
#include <gtest/gtest.h>  // before X11's macros

#include "platform/gl/overlay_layout.h"
#include "private_screen.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480, kHeight = 360;
// The corner read back: where the two lines of text sit.
constexpr int kCornerWidth = 160, kCornerHeight = 48;

class Overlay : public PrivateScreen {
protected:
    Overlay() : PrivateScreen(800, 600) {}
    // White pixels in the window's bottom-left corner.
    size_t corner_text_pixels(unsigned long xid) {
        const Image img = capture_window(viewer, Window(xid));
        Image corner;
        corner.width = kCornerWidth;
        corner.height = kCornerHeight;
        for (int y = img.height - kCornerHeight; y < img.height; ++y)
            for (int x = 0; x < kCornerWidth; ++x) corner.pixels.push_back(img.at(x, y));
        const size_t n = count_near(corner, 255, 255, 255, 0);
        if (HasFailure()) write_png(img, "overlay_window.png");
        return n;
    }
};

// The show's window with the overlay on or off, at the top level or inside
// a parent X window (as under XScreenSaver).
struct OverlayCase {
    bool on;
    bool embedded;
};
constexpr OverlayCase kOverlayCases[] = {{true, false}, {false, false}, {true, true}, {false, true}};

TEST_F(Overlay, TextInTheBottomLeftCornerOnlyWhenOn) {
    for (const OverlayCase& c : kOverlayCases) {
        SCOPED_TRACE(std::string(c.on ? "on" : "off") + (c.embedded ? ", embedded" : ", top level"));
        Window parent = 0;
        if (c.embedded) {
            parent = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 0, 0, kWidth, kHeight, 0, 0, 0);
            XMapWindow(viewer, parent);
            XSync(viewer, False);
        }
        GLWindowOptions options;
        options.parent_xid = parent;
        options.frame_rate_overlay = c.on;
        // A new show starts with the scramble: frames all the time.
        ProbeWindow* w = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), nullptr, ShowSeams(), options);
        ASSERT_TRUE(w->RenderThreadStarted());
        if (c.on) {
            ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, 10000)) << "figures after a second";
            const uint64 target = w->SwapCount() + 2;
            ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= target; }, kEventBudgetMs));
            EXPECT_GT(corner_text_pixels(w->NativeWindowId()), 40u) << w->OverlayText();
        } else {
            ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 45; }, 10000));
            EXPECT_EQ(w->OverlayText(), "");
            EXPECT_EQ(corner_text_pixels(w->NativeWindowId()), 0u);
        }
        w->Lock();
        w->Quit();
        if (parent) XDestroyWindow(viewer, parent);
        XSync(viewer, False);
    }
}

// The figures: frames per second as counted at the swap over the same
// seconds, and a CPU load between 0 and all the machine's cores.
TEST_F(Overlay, FiguresMatchTheFramesShown) {
    GLWindowOptions overlay;
    overlay.frame_rate_overlay = true;
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, kWidth - 1, kHeight - 1), nullptr, ShowSeams(), overlay);
    ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, 10000));
    // Count the frames over the overlay's next three figures.
    std::string text = w->OverlayText();
    double fps_shown = 0;
    uint64 swaps0 = 0;
    bigtime_t t0 = 0;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(wait_until([&] { return w->OverlayText() != text; }, kEventBudgetMs)) << "a new figure each second";
        text = w->OverlayText();
        if (k == 0) {
            swaps0 = w->SwapCount();
            t0 = system_time();
        } else {
            double fps = 0;
            ASSERT_EQ(std::sscanf(text.c_str(), "FPS: %lf", &fps), 1) << text;
            fps_shown += fps / 3;
        }
    }
    const double counted = double(w->SwapCount() - swaps0) * 1e6 / double(system_time() - t0);
    EXPECT_NEAR(fps_shown, counted, counted * 0.15 + 1) << text;
    EXPECT_LE(fps_shown, 31.0) << "software GL's pace";
    double load = -1;
    const size_t at = text.find('\n');
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at + 1, "Load: %lf%%", &load), 1) << text;
    EXPECT_GT(load, 0.0);
    EXPECT_LT(load, 100.0 * std::thread::hardware_concurrency() + 1);
    w->Lock();
    w->Quit();
}

// A child window's place in its parent.
struct ChildRect {
    int x, y, width, height;
};
bool overlap(const ChildRect& a, const ChildRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The children of window w, bottom to top, with their ids.
std::vector<std::pair<Window, ChildRect>> children_of(Display* d, Window w) {
    std::vector<std::pair<Window, ChildRect>> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a)) out.push_back({kids[i], ChildRect{a.x, a.y, a.width, a.height}});
    }
    if (kids) XFree(kids);
    return out;
}

// The rows of `img` that hold white ink: first and last, -1 when none.
std::pair<int, int> ink_rows(const Image& img) {
    int first = -1, last = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y).r == 255 && img.at(x, y).g == 255 && img.at(x, y).b == 255) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The overlay as the font draws `text` (two lines) at `scale` in a box of
// the given size: white ink on black.
Image drawn_text(const std::string& text, int scale, int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    img.pixels.assign(size_t(width) * size_t(height), Rgb{0, 0, 0});
    const size_t at = text.find('\n');
    const std::string first = text.substr(0, at), second = at == std::string::npos ? "" : text.substr(at + 1);
    for (const GlyphRect& r : overlay_text_rects(scale, first, second))
        for (int y = r.y; y < r.y + r.height && y < height; ++y)
            for (int x = r.x; x < r.x + r.width && x < width; ++x)
                img.pixels[size_t(y) * size_t(width) + size_t(x)] = {255, 255, 255};
    return img;
}

// Reads overlay window `overlay` of `w` until a picture of it falls
// between two reads of the same text (the figures change once a second)
// and shows exactly the font's picture of that text at some scale; returns
// the height of the two lines' ink then, 0 (a failure, with PNGs named
// after `name`) when it never did.
int read_overlay(Display* viewer, ProbeWindow& w, Window overlay, const std::string& name) {
    Image shown, expected;
    std::string text;
    int block = 0;
    const bool read = wait_until([&] {
        const std::string before = w.OverlayText();
        shown = capture_window(viewer, overlay);
        text = w.OverlayText();
        if (before != text || shown.width == 0) return false;
        const auto rows = ink_rows(shown);
        block = rows.first < 0 ? 0 : rows.second - rows.first + 1;
        // Both lines' letters reach their cells' tops and bottoms: the ink
        // is two font heights and a gap, 16 font pixels.
        if (block == 0 || block % 16 != 0) return false;
        expected = drawn_text(text, block / 16, shown.width, shown.height);
        return count_different(shown, expected, 0) == 0;
    }, kEventBudgetMs);
    if (read) return block;
    write_png(shown, name + "_shown.png");
    write_png(expected, name + "_expected.png");
    ADD_FAILURE() << "\"" << text << "\": " << first_difference(shown, expected);
    return 0;
}

struct WindowSize {
    int width, height;
};
void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }
std::string size_name(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// A window as large as its own private screen.
class OverlayAtSize : public PrivateScreen, public testing::WithParamInterface<WindowSize> {
protected:
    OverlayAtSize() : PrivateScreen(GetParam().width, GetParam().height) {}
};

// The text's two lines measure at least a thirtieth of a large window's
// height and fit a preview's corner; what the overlay shows is exactly the
// font's picture of OverlayText(); the overlay lies beside or below the
// cube's drawable, and no lit pixel of the cube reaches it.
TEST_P(OverlayAtSize, TextGrowsReadsAsTheFiguresAndKeepsOffTheCube) {
    const int width = GetParam().width, height = GetParam().height;
    GLWindowOptions options;
    options.frame_rate_overlay = true;
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, width - 1, height - 1), nullptr, ShowSeams(), options);
    ASSERT_TRUE(w->RenderThreadStarted());
    ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, kEventBudgetMs)) << "figures after a second";

    const auto kids = children_of(viewer, Window(w->NativeWindowId()));
    ASSERT_EQ(kids.size(), 2u) << "the GL drawable and the overlay above it";
    const ChildRect cube = kids[0].second, overlay = kids[1].second;
    EXPECT_FALSE(overlap(cube, overlay)) << "overlay " << overlay.x << "," << overlay.y << " " << overlay.width
                                         << "x" << overlay.height << "; cube " << cube.x << "," << cube.y << " "
                                         << cube.width << "x" << cube.height;
    EXPECT_EQ(overlay.x, 0);
    EXPECT_EQ(overlay.y + overlay.height, height) << "in the bottom-left corner";
    EXPECT_LE(overlay.width, width / 3);

    const int block = read_overlay(viewer, *w, kids[1].first, "overlay_" + std::to_string(height));
    ASSERT_GT(block, 0);
    std::printf("%dx%d: text block %d px (%.1f%% of the height), overlay %dx%d\n", width, height, block,
                100.0 * block / height, overlay.width, overlay.height);
    if (height >= 1080) {
        EXPECT_GE(block * 30, height) << "at least a thirtieth of the height";
    }
    EXPECT_GE(block, 16) << "never below the plain font";

    // The cube, wherever it turns, lights nothing up to the overlay.
    for (int k = 0; k < 5; ++k) {
        const uint64 target = w->SwapCount() + 3;
        ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= target; }, kEventBudgetMs));
        Image img = capture_window(viewer, Window(w->NativeWindowId()));
        ASSERT_EQ(img.width, width);
        for (int y = overlay.y; y < overlay.y + overlay.height; ++y)
            for (int x = overlay.x; x < overlay.x + overlay.width; ++x)
                img.pixels[size_t(y) * size_t(width) + size_t(x)] = {0, 0, 0};
        const Box lit = lit_box(img);
        ASSERT_GE(lit.left, 0) << "the cube is drawn";
        const ChildRect lit_rect{lit.left, lit.top, lit.right - lit.left + 1, lit.bottom - lit.top + 1};
        const ChildRect near_overlay{overlay.x, overlay.y - 1, overlay.width + 1, overlay.height + 1};
        EXPECT_FALSE(overlap(lit_rect, near_overlay)) << "lit box " << lit.left << "," << lit.top << " to "
                                                      << lit.right << "," << lit.bottom;
    }
    w->Lock();
    w->Quit();
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayAtSize,
                         testing::Values(WindowSize{320, 240}, WindowSize{1920, 1080}, WindowSize{3840, 2160},
                                         WindowSize{600, 800}),
                         size_name);

// A window resized from a preview's size to a monitor's: the overlay takes
// the new window's scale, stays in its corner, reads as the figures and
// keeps off the cube's drawable, which moves with the resize.
class OverlayResized : public PrivateScreen {
protected:
    OverlayResized() : PrivateScreen(1920, 1080) {}
};

TEST_F(OverlayResized, FollowsTheWindow) {
    GLWindowOptions options;
    options.frame_rate_overlay = true;
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 319, 239), nullptr, ShowSeams(), options);
    ASSERT_TRUE(w->RenderThreadStarted());
    ASSERT_TRUE(wait_until([&] { return !w->OverlayText().empty(); }, kEventBudgetMs));
    const Window win = Window(w->NativeWindowId());
    auto kids = children_of(viewer, win);
    ASSERT_EQ(kids.size(), 2u);
    const int small = read_overlay(viewer, *w, kids[1].first, "overlay_before_resize");
    XResizeWindow(viewer, win, 1920, 1080);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] {
        kids = children_of(viewer, win);
        return kids.size() == 2 && kids[1].second.y + kids[1].second.height == 1080 &&
               !overlap(kids[0].second, kids[1].second) && kids[0].second.width > 400;
    }, kEventBudgetMs)) << "the overlay in the new corner, clear of the drawable";
    const int large = read_overlay(viewer, *w, kids[1].first, "overlay_after_resize");
    EXPECT_EQ(small, 16);
    EXPECT_GE(large * 30, 1080);
    EXPECT_EQ(kids[1].second.x, 0);
    w->Lock();
    w->Quit();
}

}  // namespace
