// Shared pieces of the display-window tests: an application object, a
// window that lets the tests reach its protected state, and small waits.
#ifndef QUINDLE_TESTS_WINDOW_FIXTURE_H
#define QUINDLE_TESTS_WINDOW_FIXTURE_H

#include "image.h"
#include "platform/looper.h"
#include "window/glcubewindow.h"

#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

// A GLCubeWindow whose cube, show state and resize calls tests may see.
class ProbeWindow : public GLCubeWindow {
public:
    ProbeWindow(BRect frame, const char* title = "Quindle 2.0") : GLCubeWindow(frame, title) {}
    GLCube* Cube() { return cube; }
    void ReplaceCube(GLCube* fresh) {
        delete cube;
        cube = fresh;
    }
    bool RenderThreadStarted() const { return render_started; }
    static int32& NextMove() { return next_move; }
    void FrameResized(float width, float height) override {
        resized_width = width;
        resized_height = height;
        resize_calls.fetch_add(1);
        GLCubeWindow::FrameResized(width, height);
    }
    std::atomic<float> resized_width{0}, resized_height{0};
    std::atomic<int> resize_calls{0};
};

// Polls `done` every 5 ms until it holds or `timeout_ms` have passed.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The names of this process's threads (as the kernel shows them).
std::multiset<std::string> thread_names();

// Milliseconds that `f` takes.
double time_ms(const std::function<void()>& f);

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

#endif
