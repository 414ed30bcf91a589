/*
 * Runs a screen saver in a host window and paces its frames. After start() succeeds, the caller
 * passes the current time to draw(), which draws at most one frame per call. The first frame also
 * records which child windows appeared under the parent, and lost_window() later checks that they
 * are still there.
 */
#include "host/show.h"

#include "host/host_window.h"
#include "platform/kernel.h"
#include "platform/screensaver.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <limits>

namespace {

// The ids in `now` that are not in `before`.
std::vector<unsigned long> added(std::vector<unsigned long> before, const std::vector<unsigned long>& now) {
    std::sort(before.begin(), before.end());
    std::vector<unsigned long> out;
    for (unsigned long id : now)
        if (!std::binary_search(before.begin(), before.end(), id)) out.push_back(id);
    return out;
}

// a + b, held at the largest time instead of overflowing.
bigtime_t later(bigtime_t a, bigtime_t b) {
    constexpr bigtime_t kLast = std::numeric_limits<bigtime_t>::max();
    // Testing b > 0 first matters: for a negative b, kLast - b would itself overflow.
    return b > 0 && a > kLast - b ? kLast : a + b;
}

}  // namespace

std::vector<unsigned long> window_children(Display* display, unsigned long window) {
    std::vector<unsigned long> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (display && window && XQueryTree(display, window, &root, &parent, &kids, &n)) {
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

Show::Show(Display* display, std::unique_ptr<BScreenSaver> saver, unsigned long window, int width, int height,
           const GLWindowOptions& gl)
    : display_(display), saver_(std::move(saver)), window_(window), width_(width), height_(height), gl_(gl) {
    gl_.parent_xid = window;
}

Show::~Show() { stop(); }

bool Show::start() {
    host_ = new HostWindow(width_, height_);
    // On failure host_ goes back to null, so a later stop() does not call StopSaver.
    if (saver_->StartSaver(host_->View(), false) != B_OK) {
        delete host_;
        host_ = nullptr;
        return false;
    }
    host_->SetGLOptions(gl_);
    running_ = true;
    frame_ = 0;
    next_draw_ = system_time();
    return true;
}

bool Show::draw(bigtime_t now) {
    if (!running_ || now < next_draw_) return false;
    const bool first = frame_ == 0;
    const std::vector<unsigned long> before = first ? window_children(display_, window_) : std::vector<unsigned long>{};
    saver_->Draw(host_->View(), frame_);
    if (first) show_windows_ = added(before, window_children(display_, window_));
    // Wraps to 1, not 0, because frame 0 would record the windows again and return true.
    frame_ = frame_ == INT32_MAX ? 1 : frame_ + 1;
    // Never sooner than a tick after this call, however late it came.
    next_draw_ = later(now, saver_->TickSize());
    return first;
}

void Show::resize(int width, int height) {
    width_ = width;
    height_ = height;
    if (host_) host_->Resize(width, height);
}

bool Show::lost_window() const {
    // With the arguments swapped, added() gives the recorded windows that are gone; one is enough.
    // A failed query lists no children, so it counts as lost too.
    return !show_windows_.empty() && !added(window_children(display_, window_), show_windows_).empty();
}

void Show::stop() {
    if (!host_) return;
    // The saver stops while its host window still exists.
    if (running_) saver_->StopSaver();
    running_ = false;
    delete host_;
    host_ = nullptr;
}
