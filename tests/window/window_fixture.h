// Shared pieces of the display-window tests: an application object, a
// window that lets the tests reach its protected state, and small waits.
#ifndef QUINDLE_TESTS_WINDOW_FIXTURE_H
#define QUINDLE_TESTS_WINDOW_FIXTURE_H

#include "image.h"
#include "platform/kits/looper.h"
#include "probe_cube.h"
#include "wait.h"
#include "window/glcubewindow.h"

#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A GLCubeWindow whose cube, show state and resize calls tests may see.
class ProbeWindow : public GLCubeWindow {
public:
    // The show's place is *state when given (the caller keeps it alive as
    // long as the window), else the window's own.
    explicit ProbeWindow(BRect frame, ShowState* state = nullptr, ShowSeams show_seams = ShowSeams(),
                         const GLWindowOptions& options = GLWindowOptions(), const char* title = "Quindle 2.0")
        : GLCubeWindow(frame, title, options, state, std::move(show_seams)) {}
    GLCube* Cube() { return cube; }
    void ReplaceCube(GLCube* fresh) {
        delete cube;
        cube = fresh;
    }
    bool RenderThreadStarted() const { return render_started; }
    std::atomic<int32>& NextMove() { return show_state->next_move; }
    void FrameResized(float width, float height) override {
        resized_width = width;
        resized_height = height;
        resize_calls.fetch_add(1);
        GLCubeWindow::FrameResized(width, height);
    }
    std::atomic<float> resized_width{0}, resized_height{0};
    std::atomic<int> resize_calls{0};
};

// A probe cube that notes every frame it draws (when, and the front
// section's angle) and then draws as the show does.
class RecordingCube : public ProbeCube {
public:
    struct Frame {
        bigtime_t at;  // system_time() when it was drawn
        float front_angle;
    };
    RecordingCube() {
        SetDrawStep([this](GLCube& c) {
            {
                std::lock_guard<std::mutex> g(lock_);
                frames_.push_back({system_time(), angles()[SECTION0]});
            }
            c.draw_cube();
        });
    }
    ~RecordingCube() override { stop_action(); }
    size_t count() const {
        std::lock_guard<std::mutex> g(lock_);
        return frames_.size();
    }
    Frame at(size_t i) const {
        std::lock_guard<std::mutex> g(lock_);
        return frames_.at(i);
    }

private:
    mutable std::mutex lock_;
    std::vector<Frame> frames_;
};

// Waits (on the window's view, not by polling) until the window is seen or
// not as `seen` says, for up to `timeout_ms`; true when it is.
bool wait_seen(const BDirectGLWindow& w, bool seen, int timeout_ms);

// How long quitting a window may take in these tests.  A window ends within
// a frame (bench/show and bench/signals measure it: 20-30 ms from a signal
// to the program's exit); the bound is far above that so that it holds with
// every core busy, and still catches a quit that sleeps out the 2 s pause
// or waits for a turn to end.
constexpr double kQuitBoundMs = 1000;
// The budget of a wait for a window's frames, events or quit request: it
// returns as soon as they come, so only a machine that never delivers them
// uses it up.
constexpr int kEventBudgetMs = 60000;

// The names of this process's threads (as the kernel shows them).
std::multiset<std::string> thread_names();

// Milliseconds that `f` takes.
double time_ms(const std::function<void()>& f);

// What the whole process has used so far: CPU time (every thread's, from
// CLOCK_PROCESS_CPUTIME_ID: /proc's clock ticks of 10 ms are too coarse for
// a few milliseconds over seconds) and wake-ups (voluntary context switches,
// summed over /proc/self/task/*/status).
struct ProcessUse {
    double cpu_s = 0;
    long long wakeups = 0;
    // Each thread's wake-ups, by "name (task id)".
    std::map<std::string, long long> by_thread;
};
ProcessUse process_use();
// The threads that woke between two readings, with how often: "name (id) n, ...".
std::string wakeups_between(const ProcessUse& before, const ProcessUse& after);

// Pixels of each sticker colour in a picture of the cube: red, yellow,
// orange, white, blue, green, by hue and brightness; and pure black.
struct ColourCounts {
    size_t sticker[6] = {0, 0, 0, 0, 0, 0};
    size_t black = 0;
    int sticker_colours(size_t at_least) const;
};
ColourCounts count_colours(const Image& img);

// The box around every pixel brighter than black: left, top, right, bottom
// (inclusive); all -1 when the picture is black.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box lit_box(const Image& img);

// The reference picture of `cube`: its reference drawing (every face, with
// the depth test) over the whole window's GL drawable, a (width - 1) x
// (height - 1) viewport with a 40-degree field of view across its shorter
// side and the show's camera; read back from the back buffer.  A width x
// height GL window with a depth buffer must be current.
Image reference_frame(int width, int height, GLCube& cube);

// A show window of the given size whose cube `make` builds, with `options`,
// pausing after its first frame; returns its screenshot.
Image first_show_frame(Display* viewer, int width, int height, std::function<GLCube*()> make = nullptr,
                       const GLWindowOptions& options = GLWindowOptions());

// Pixels that differ between two pictures of one size, split by kind: on
// an edge (the pixel shows the colour one of its eight neighbours has in
// the other picture: an edge moved by a pixel) or not (a wrong colour).
struct EdgeDifference {
    size_t on_edge = 0, off_edge = 0;
};
EdgeDifference edge_difference(const Image& a, const Image& b);
// The edge pixels a picture drawn through a shifted viewport may have moved
// against the reference (the shift changes the rounding of a vertex's
// window position now and then): at most this many a frame.
constexpr size_t kEdgePixelTolerance = 8;

// Where two pictures of one size first differ, and how: "(x, y) r,g,b
// against r,g,b"; "none" when they are equal.
std::string first_difference(const Image& a, const Image& b);

#endif
