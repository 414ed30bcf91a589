// The Wayland back end's pieces on real headless compositors: the outputs
// and their layout, the window's surfaces and roles, EGL's desktop OpenGL,
// and the frame callbacks that pace the drawing.
#include <gtest/gtest.h>

// Before Xlib (through the test support), whose global Window the window
// role's enumerator would shadow.
#include "platform/wayland/wl_window_surfaces.h"

#include "compositor.h"
#include "picture_files.h"

#include "platform/wayland/wl_overlay_picture.h"
#include "platform/wayland/egl_context.h"
#include "platform/wayland/wl_connection.h"
#include "platform/wayland/wl_frame_clock.h"
#include "platform/gl/overlay_layout.h"
#include "platform/posix/wake_pipe.h"

#include <GL/gl.h>
#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Generous for a busy machine; a healthy run takes a fraction of a second.
constexpr auto kBudget = 60s;
// The compositors' one output.
constexpr int kWidth = 1920, kHeight = 1080;

// Points this process's Wayland clients at the compositor.
void use_compositor(const HeadlessCompositor& c) {
    for (const auto& [k, v] : c.client_env()) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
    }
}

// Polls `done` until it holds or `budget` has passed.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds budget = kBudget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A connection with an event thread of its own, as the GL window has it.
class Connected {
public:
    explicit Connected(WlConnection::Handlers handlers = {}) : conn(std::move(handlers)) {}
    ~Connected() { stop_events(); }
    bool open(std::string* error) { return conn.open(error); }
    void start_events() {
        events_ = std::thread([this] {
            while (!stop_.load() && conn.dispatch(-1, wake_.fd())) wake_.Drain();
        });
    }
    void stop_events() {
        stop_.store(true);
        wake_.Wake();
        if (events_.joinable()) events_.join();
    }

    WlConnection conn;

private:
    WakePipe wake_;
    std::atomic<bool> stop_{false};
    std::thread events_;
};

// A window of the back end's pieces: surfaces, an EGL context on the
// drawable and its frame clock.
class TestWindow {
public:
    TestWindow(Connected& c, WlSurfaceOptions options) : c_(c) {
        surfaces = std::make_unique<WlWindowSurfaces>(
            c.conn, options,
            WlWindowSurfaces::Handlers{[this](int w, int h) {
                                           std::lock_guard<std::mutex> g(m_);
                                           width_ = w;
                                           height_ = h;
                                       },
                                       [this] { closed.store(true); },
                                       [this](bool on) { mapped.store(on); }, nullptr});
    }
    bool create(int drawable_w, int drawable_h, std::string* error) {
        if (!surfaces->create(error)) return false;
        surfaces->size(&width_, &height_);
        if (!egl.create(c_.conn.display(), surfaces->drawable(), drawable_w, drawable_h, true, 0, error)) return false;
        clock = std::make_unique<WlFrameClock>(c_.conn.display(), surfaces->drawable());
        return true;
    }
    // Clears the drawable to a colour and shows it, asking for the next
    // frame callback first.
    void frame(float r, float g, float b) {
        egl.MakeCurrent();
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        clock->request();
        egl.Swap();
        egl.Release();
        surfaces->present();
    }
    void size(int* w, int* h) {
        std::lock_guard<std::mutex> g(m_);
        *w = width_;
        *h = height_;
    }

    std::unique_ptr<WlWindowSurfaces> surfaces;
    EglContext egl;
    std::unique_ptr<WlFrameClock> clock;
    std::atomic<bool> closed{false};
    std::atomic<bool> mapped{false};  // as the surfaces last told

private:
    Connected& c_;
    std::mutex m_;
    int width_ = 0, height_ = 0;
};

struct Pixel {
    int x, y;
};

bool near(const Rgb& p, int r, int g, int b) {
    return std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8;
}

class Surfaces : public ::testing::TestWithParam<CompositorKind> {
protected:
    void SetUp() override {
        if (!HeadlessCompositor::installed(GetParam()))
            GTEST_SKIP() << HeadlessCompositor::name(GetParam()) << " is not installed";
        compositor = std::make_unique<HeadlessCompositor>(GetParam(), CompositorSetup{kWidth, kHeight});
        ASSERT_TRUE(compositor->ok()) << compositor->log();
        use_compositor(*compositor);
    }
    bool sway() const { return GetParam() == CompositorKind::Sway; }

    // Opens `c` and a window of `role` on it (full screen: on the first
    // output) whose drawable is dw x dh.
    void open_window(Connected& c, WlRole role, int width, int height, int dw, int dh,
                     std::unique_ptr<TestWindow>* w) {
        std::string error;
        ASSERT_TRUE(c.open(&error)) << error;
        WlSurfaceOptions options;
        options.role = role;
        options.title = "Quindle 2.0";
        options.width = width;
        options.height = height;
        if (role == WlRole::Fullscreen) {
            ASSERT_EQ(c.conn.outputs().size(), 1u);
            options.output = c.conn.outputs()[0].global;
        }
        *w = std::make_unique<TestWindow>(c, options);
        ASSERT_TRUE((*w)->create(dw, dh, &error)) << error;
    }

    std::unique_ptr<HeadlessCompositor> compositor;
};

TEST_P(Surfaces, ListsTheOutputsWithTheirPlaceInTheLayout) {
    std::atomic<int> changes{0};
    Connected c(WlConnection::Handlers{nullptr, [&] { ++changes; }});
    std::string error;
    ASSERT_TRUE(c.open(&error)) << error;
    std::vector<WlOutputInfo> outputs = c.conn.outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].x, 0);
    EXPECT_EQ(outputs[0].y, 0);
    EXPECT_EQ(outputs[0].width, kWidth);
    EXPECT_EQ(outputs[0].height, kHeight);
    EXPECT_NE(c.conn.output(outputs[0].global), nullptr);
    if (!sway()) return;
    EXPECT_EQ(outputs[0].name, "HEADLESS-1");

    // A second output is placed right of the first: xdg-output says so,
    // where wl_output puts every headless output at 0,0.
    changes.store(0);
    c.start_events();
    ASSERT_TRUE(compositor->swaymsg("create_output"));
    ASSERT_TRUE(wait_for([&] { return changes.load() > 0; }));
    c.stop_events();
    outputs = c.conn.outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].name, "HEADLESS-2");
    EXPECT_EQ(outputs[1].x, kWidth);
    EXPECT_EQ(outputs[1].y, 0);
    EXPECT_GT(outputs[1].width, 0);
}

TEST_P(Surfaces, FullScreenWindowIsBlackWithTheDrawableWhereItIsPlaced) {
    Connected c;
    std::unique_ptr<TestWindow> window;
    ASSERT_NO_FATAL_FAILURE(open_window(c, WlRole::Fullscreen, 640, 480, 200, 100, &window));
    TestWindow& w = *window;
    // The layer shell where it is offered (sway), a full-screen toplevel
    // elsewhere (weston).
    EXPECT_EQ(w.surfaces->uses_layer_shell(), sway());
    c.start_events();
    w.surfaces->place_drawable(WlPixelRect{300, 200, 200, 100});
    EXPECT_FALSE(w.mapped.load());
    w.surfaces->show();
    EXPECT_TRUE(wait_for([&] { return w.mapped.load(); })) << "never told that the window is mapped";
    int width = 0, height = 0;
    ASSERT_TRUE(wait_for([&] {
        w.size(&width, &height);
        return width == kWidth && height == kHeight;
    })) << "the output's size is not the window's: " << width << "x" << height;

    // Until the window is drawn the screenshot may show what the output
    // held before (weston's first shots are of undrawn memory).  Every
    // pixel counts: the last rows of a black picture scaled up are the
    // first to go missing.
    Image shot;
    size_t wrong = 0;
    const bool shown = wait_for([&] {
        w.frame(1, 0, 0);
        w.clock->wait();
        shot = compositor->screenshot(sway() ? "HEADLESS-1" : "");
        if (shot.width != kWidth || shot.height != kHeight) return false;
        wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 300 && x < 500 && y >= 200 && y < 300;
                wrong += !near(shot.at(x, y), inside ? 255 : 0, 0, 0);
            }
        return wrong == 0;
    });
    EXPECT_TRUE(shown) << wrong << " pixels are not a red drawable at 300,200 on black: "
                       << keep_shot(shot, "fullscreen");
    w.surfaces->hide();
    EXPECT_FALSE(w.mapped.load());
    c.stop_events();
}

TEST_P(Surfaces, EglGivesDesktopOpenGLWithEightBitChannels) {
    Connected c;
    std::unique_ptr<TestWindow> window;
    ASSERT_NO_FATAL_FAILURE(open_window(c, WlRole::Window, 320, 240, 320, 240, &window));
    TestWindow& w = *window;
    ASSERT_TRUE(w.egl.MakeCurrent());
    GLint bits[4] = {0, 0, 0, 0}, depth = 0;
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    EXPECT_GE(depth, 24);
    // The fixed-function pipeline the cube is drawn with.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << version;
    w.egl.Release();
}

TEST_P(Surfaces, FrameWaitsEndAtOnceWhenStoppedOrInterrupted) {
    Connected c;
    std::unique_ptr<TestWindow> window;
    ASSERT_NO_FATAL_FAILURE(open_window(c, WlRole::Window, 320, 240, 320, 240, &window));
    TestWindow& w = *window;
    c.start_events();
    // Never shown: the compositor sends no frame callback, so only the
    // interruption ends the wait.
    w.frame(0, 0, 1);
    EXPECT_TRUE(w.clock->pending());
    auto waited = std::async(std::launch::async, [&] { return w.clock->wait(); });
    w.clock->interrupt();
    ASSERT_EQ(waited.wait_for(kBudget), std::future_status::ready);
    EXPECT_EQ(waited.get(), WlFrameClock::Wait::Interrupted);
    EXPECT_TRUE(w.clock->pending());
    waited = std::async(std::launch::async, [&] { return w.clock->wait(); });
    w.clock->stop();
    ASSERT_EQ(waited.wait_for(kBudget), std::future_status::ready);
    EXPECT_EQ(waited.get(), WlFrameClock::Wait::Stopped);
    EXPECT_EQ(w.clock->wait(), WlFrameClock::Wait::Stopped);
    c.stop_events();
}

TEST_P(Surfaces, OverlayPictureShowsInTheBottomLeftCorner) {
    Connected c;
    std::unique_ptr<TestWindow> window;
    ASSERT_NO_FATAL_FAILURE(open_window(c, WlRole::Fullscreen, kWidth, kHeight, 100, 100, &window));
    TestWindow& w = *window;
    c.start_events();
    w.surfaces->place_drawable(WlPixelRect{462, 334, 100, 100});
    w.surfaces->show();
    const OverlayBox box = overlay_box_at(2, kHeight);
    const TextPicture text =
        paint_overlay(box.width, box.height, overlay_text_rects(box.scale, "FPS: 30.0", "Load: 12.3%"));
    w.surfaces->set_overlay(text, box.x, box.y);
    // The corner holds exactly the picture's white dots.
    size_t ink = 0;
    for (uint32_t p : text.pixels) ink += p == 0xffffffff;
    const int top = kHeight - text.height;
    Image shot;
    size_t white = 0;
    const bool shown = wait_for([&] {
        w.frame(0, 0, 0);
        w.clock->wait();
        shot = compositor->screenshot(sway() ? "HEADLESS-1" : "");
        if (shot.width != kWidth || shot.height != kHeight) return false;
        white = 0;
        for (int y = top; y < kHeight; ++y)
            for (int x = 0; x < text.width; ++x) white += near(shot.at(x, y), 255, 255, 255);
        // The first dot of 'F' sits at the inset from the picture's corner.
        const int inset = kOverlayInset * box.scale;
        return white == ink && near(shot.at(inset, top + inset), 255, 255, 255);
    });
    EXPECT_TRUE(shown) << white << " white pixels in the corner, " << ink << " expected: "
                       << keep_shot(shot, "overlay");
    c.stop_events();
}

// A request the compositor refuses ends the connection: the failure says
// so in one line with the compositor's words, and libwayland prints
// nothing of its own.
TEST_P(Surfaces, ProtocolErrorIsToldInOneLine) {
    WlConnection c;
    std::string error;
    ASSERT_TRUE(c.open(&error)) << error;
    // A buffer larger than its pool: libwayland's shm refuses it (on every
    // compositor that uses it).
    const int fd = memfd_create("quindle-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4), 0);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm(), fd, 4);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, 10, 10, 40, WL_SHM_FORMAT_XRGB8888);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(c.roundtrip());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.failed());
    const std::string line = c.failure();
    EXPECT_NE(line.find("protocol error"), std::string::npos) << line;
    EXPECT_NE(line.find("wl_shm"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(printed, "");
    wl_buffer_destroy(buffer);
    wl_shm_pool_destroy(pool);
    close(fd);
}

// On an output at scale 2 (sway changes it on request): the window's sizes
// are the panel's physical pixels, a drawable placed off the scale's grid
// is grown onto it, and its buffer lands pixel for pixel on the panel.
class ScaledSurfaces : public Surfaces {};

INSTANTIATE_TEST_SUITE_P(Compositors, ScaledSurfaces, ::testing::Values(CompositorKind::Sway),
                         [](const ::testing::TestParamInfo<CompositorKind>&) { return "Sway"; });

TEST_P(ScaledSurfaces, AtScaleTwoTheDrawableLandsOnThePanelsPixels) {
    ASSERT_TRUE(compositor->swaymsg("output HEADLESS-1 scale 2"));
    Connected c;
    std::unique_ptr<TestWindow> window;
    ASSERT_NO_FATAL_FAILURE(open_window(c, WlRole::Fullscreen, kWidth / 2, kHeight / 2, 200, 100, &window));
    TestWindow& w = *window;
    c.start_events();
    w.surfaces->show();
    int width = 0, height = 0;
    ASSERT_TRUE(wait_for([&] {
        w.size(&width, &height);
        return width == kWidth && height == kHeight;
    })) << "the window's size is not the panel's: " << width << "x" << height;
    EXPECT_EQ(w.surfaces->scale(), WlScale::integer(2));
    const WlPixelRect r = w.surfaces->snap_drawable(WlPixelRect{301, 201, 199, 99});
    EXPECT_EQ(r, (WlPixelRect{300, 200, 200, 100})) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    w.surfaces->place_drawable(r);
    Image shot;
    size_t wrong = 0;
    const bool shown = wait_for([&] {
        w.frame(1, 0, 0);
        w.clock->wait();
        shot = compositor->screenshot("HEADLESS-1");
        if (shot.width != kWidth || shot.height != kHeight) return false;
        wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                wrong += !near(shot.at(x, y), inside ? 255 : 0, 0, 0);
            }
        return wrong == 0;
    });
    EXPECT_TRUE(shown) << wrong << " pixels are not the red drawable at 300,200 on black: "
                       << keep_shot(shot, "scaled");
    w.surfaces->hide();
    c.stop_events();
}

INSTANTIATE_TEST_SUITE_P(Compositors, Surfaces, ::testing::Values(CompositorKind::Sway, CompositorKind::Weston),
                         [](const ::testing::TestParamInfo<CompositorKind>& item) {
                             return item.param == CompositorKind::Sway ? "Sway" : "Weston";
                         });

}  // namespace
