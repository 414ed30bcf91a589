/*
 * Runs a screen saver inside a given window: start() creates its host, draw() paints a frame once
 * its tick is due, and stop() tears it down. The first draw also records the child windows that
 * appeared during it, and lost_window() later checks that they still exist.
 */
#include "host/show.h"

#include "host/host_window.h"
#include "platform/kits/kernel.h"
#include "platform/kits/screensaver.h"

#include <algorithm>
#include <limits>
#include <thread>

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
    // Comparing with kLast - b avoids computing an overflowing sum: with a = kLast - 5 and b = 10
    // the result is kLast. The b > 0 test keeps kLast - b itself from overflowing.
    return b > 0 && a > kLast - b ? kLast : a + b;
}

}  // namespace

Show::Show(std::unique_ptr<BScreenSaver> saver, unsigned long window, int width, int height, const GLWindowOptions& gl,
           ChildWindows children)
    : saver_(std::move(saver)), window_(window), width_(width), height_(height), gl_(gl),
      children_(std::move(children)) {
    gl_.parent_xid = window;
}

Show::~Show() { stop(); }

bool Show::start() {
    host_ = new HostWindow(width_, height_, gl_);
    if (saver_->StartSaver(host_->View(), false) != B_OK) {
        delete host_;
        host_ = nullptr;
        return false;
    }
    running_ = true;
    frame_ = 0;
    next_draw_ = system_time();
    return true;
}

bool Show::draw(bigtime_t now) {
    if (!running_ || now < next_draw_) return false;
    const bool first = frame_ == 0;
    const bool watch = first && children_;
    const std::vector<unsigned long> before = watch ? children_(window_) : std::vector<unsigned long>{};
    saver_->Draw(host_->View(), frame_);
    if (watch) show_windows_ = added(before, children_(window_));
    // Wraps to 1, not 0, because frame 0 marks the first draw and would record the child windows
    // again.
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
    // The arguments are swapped compared with draw(): this yields recorded windows absent from the
    // current children.
    return !show_windows_.empty() && !added(children_(window_), show_windows_).empty();
}

void Show::stop() {
    if (!host_) return;
    // The saver stops while the host whose view it was given still exists; clearing host_ makes a
    // repeated stop() harmless.
    if (running_) saver_->StopSaver();
    running_ = false;
    delete host_;
    host_ = nullptr;
}

void stop_side_by_side(const std::vector<Show*>& shows) {
    // Also keeps size() - 1 below from wrapping around.
    if (shows.empty()) return;
    std::vector<std::thread> stopping;
    stopping.reserve(shows.size() - 1);
    for (size_t i = 1; i < shows.size(); ++i) stopping.emplace_back([show = shows[i]] { show->stop(); });
    // The first show stops on the calling thread, so three shows need two extra threads.
    shows[0]->stop();
    for (std::thread& t : stopping) t.join();
}
