#include "host/x11/show_loop.h"

#include "host/x11/x_target.h"
#include "platform/kits/kernel.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The message that wakes the loop for X events.
constexpr uint32 kXEvents = 0x78657674;  // 'xevt'
// The longest single wait of the loop (a bound for the wait's clock
// arithmetic; nothing is due at such a time).
constexpr bigtime_t kLongestWait = 3600LL * 1000000;
// How often the full-screen show asks for RandR's monitors: one request,
// for monitors set by hand, which RandR announces with no event.
// (Xinerama's own screens, where RandR does not describe them, are fixed
// while the server runs.)
constexpr bigtime_t kLayoutCheck = 1000000;
constexpr bigtime_t kNever = std::numeric_limits<bigtime_t>::max();

// Wakes the application's loop for X events: a thread of its own waits on
// the connection's file descriptor and posts one message each time the
// connection has data after the loop armed it (having handled every event
// that had come).  Xlib reads only on the loop's thread.
class XWake {
    static constexpr int kStopLook = 100;  // ms

public:
    XWake(int fd, BApplication& app) : fd_(fd), app_(app), stop_fd_(eventfd(0, EFD_CLOEXEC)) {
        thread_ = std::thread([this] { run(); });
    }
    ~XWake() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        armed_cv_.notify_all();
        const uint64_t one = 1;
        if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof one);
        thread_.join();
        if (stop_fd_ >= 0) close(stop_fd_);
    }
    XWake(const XWake&) = delete;
    XWake& operator=(const XWake&) = delete;

    // The loop has handled every event so far: the next data posts.
    void arm() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            armed_ = true;
        }
        armed_cv_.notify_all();
    }

private:
    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(mutex_);
                armed_cv_.wait(g, [this] { return armed_ || stop_; });
                if (stop_) return;
            }
            // Without the event file (none could be made) the stop is
            // looked for every kStopLook.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
            if (::poll(fds, 2, stop_fd_ >= 0 ? -1 : kStopLook) < 0) continue;  // EINTR
            if (fds[1].revents) return;
            if (!fds[0].revents) continue;
            {
                std::lock_guard<std::mutex> g(mutex_);
                armed_ = false;
            }
            app_.PostMessage(kXEvents);
        }
    }

    const int fd_;
    BApplication& app_;
    const int stop_fd_;
    std::mutex mutex_;
    std::condition_variable armed_cv_;
    bool armed_ = false, stop_ = false;  // under mutex_
    std::thread thread_;
};

// Sleeps until an X event, an application message or the time `until`
// (system_time) comes; false once the application has been asked to quit.
bool wait_for_events(BApplication& app, XWake& wake, bigtime_t until) {
    wake.arm();
    const bigtime_t left = until == kNever ? kLongestWait : until - system_time();
    return app.RunFor(std::clamp<bigtime_t>(left, 0, kLongestWait));
}

// The exit of shows that ended with `end` from the X side; `lost` when a
// window a show's module made has gone.  The application was otherwise
// asked to quit: by a signal, by a module's window that went away (a clean
// end), or by one that could not start OpenGL.
ShowEnd end_of(XEnd end, bool lost, XTarget& target, const std::function<bool()>& signalled) {
    if (end != XEnd::Running || signalled()) return {kExitOk, ""};
    bool resized = false;
    if (lost || target.poll(&resized) == XEnd::TargetGone) return {kExitOk, ""};
    if (!target.has_glx())
        return {kExitFailure,
                "the X display " + printable(target.display_name()) + " has no GLX: OpenGL is needed"};
    return {kExitFailure, "the show's window could not start OpenGL on " + printable(target.display_name())};
}

// The full-screen window's monitors as last seen, looked at again on a
// layout event, and every kLayoutCheck for monitors set by hand (which
// RandR announces with no event).
class LayoutWatch {
public:
    explicit LayoutWatch(XTarget& target)
        : target_(target), query_(target.display()), monitors_(query_.find()),
          next_(query_.has_randr() ? system_time() + kLayoutCheck : kNever) {}
    // Looks at the monitors when an event or the time says so: false when
    // it did not look (no X request made).  *changed is set when they
    // differ from the last seen; then the window is fitted to the screen.
    bool look(bool* changed) {
        *changed = false;
        if (!target_.take_layout_change()) {
            if (system_time() < next_) return false;
            next_ = system_time() + kLayoutCheck;
            if (!query_.randr_changed()) return true;
        }
        std::vector<MonitorRect> now = query_.find();
        if (now == monitors_) return true;
        monitors_ = std::move(now);
        target_.fit_screen();
        *changed = true;
        return true;
    }
    const std::vector<MonitorRect>& monitors() const { return monitors_; }
    // When the next look without an event is due.
    bigtime_t next() const { return next_; }

private:
    XTarget& target_;
    MonitorQuery query_;
    std::vector<MonitorRect> monitors_;
    bigtime_t next_;
};

}  // namespace

ShowEnd run_window_show(BApplication& app, XTarget& target, const SaverMaker& make, const GLWindowOptions& gl,
                        const std::function<bool()>& signalled) {
    std::string error;
    std::unique_ptr<BScreenSaver> saver = make(&error);
    if (!saver) return {kExitFailure, error};
    Display* display = target.display();
    Show show(std::move(saver), target.window(), target.width(), target.height(), gl,
              [display](unsigned long w) { return window_children(display, w); });
    if (!show.start()) return {kExitFailure, "the module refused to start"};
    XWake wake(target.connection_fd(), app);
    XEnd end = XEnd::Running;
    for (;;) {
        show.draw(system_time());
        // The last X reads before the wait: every event that came is handled.
        bool resized = false;
        end = target.poll(&resized);
        if (resized) show.resize(target.width(), target.height());
        if (end != XEnd::Running) break;
        if (!wait_for_events(app, wake, show.next_draw())) break;
    }
    const bool lost = end == XEnd::Running && show.lost_window();
    show.stop();
    return end_of(end, lost, target, signalled);
}

ShowEnd run_monitor_shows(BApplication& app, XTarget& target, const SaverMaker& make, const GLWindowOptions& gl,
                          const std::function<bool()>& signalled) {
    target.watch_layout();
    LayoutWatch watch(target);
    MonitorShows shows(target.display(), target.window(), make, gl);
    std::string error;
    if (!shows.layout(watch.monitors(), &error)) return {kExitFailure, error};
    XWake wake(target.connection_fd(), app);
    XEnd end = XEnd::Running;
    for (;;) {
        const bigtime_t next_draw = shows.draw(system_time());
        // The monitors' windows follow the layout, not the full-screen
        // window's own size.
        bool resized = false;
        end = target.poll(&resized);
        if (end != XEnd::Running) break;
        bool changed = false;
        if (watch.look(&changed)) {
            if (changed && !shows.layout(watch.monitors(), &error)) {
                shows.stop();
                return {kExitFailure, error};
            }
            // Its requests may have read events: handle them before waiting.
            continue;
        }
        if (!wait_for_events(app, wake, std::min(next_draw, watch.next()))) break;
    }
    const bool lost = end == XEnd::Running && shows.lost_window();
    shows.stop();
    return end_of(end, lost, target, signalled);
}
