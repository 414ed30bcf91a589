#include "host/x11/show_loop.h"

#include "host/x11/x_target.h"
#include "platform/kits/kernel.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The longest single wait of the loop (a bound for the wait's clock
// arithmetic; nothing is due at such a time).
constexpr bigtime_t kLongestWait = 3600LL * 1000000;
// How often the full-screen show asks for RandR's monitors: one request,
// for monitors set by hand, which RandR announces with no event.
// (Xinerama's own screens, where RandR does not describe them, are fixed
// while the server runs.)
constexpr bigtime_t kLayoutCheck = 1000000;
constexpr bigtime_t kNever = std::numeric_limits<bigtime_t>::max();

// Sleeps until the X connection has data, an application message comes or
// the time `until` (system_time) comes; false once the application has been
// asked to quit.  Every event that had come was handled before: Xlib reads
// only on this thread.
bool wait_for_events(BApplication& app, const XTarget& target, bigtime_t until) {
    const bigtime_t wait =
        until == kNever ? B_INFINITE_TIMEOUT : std::clamp<bigtime_t>(until - system_time(), 0, kLongestWait);
    return app.RunFor(wait, {target.connection_fd()});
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
                with_values(_("the X display {1} has no GLX: OpenGL is needed"), {printable(target.display_name())})};
    return {kExitFailure,
            with_values(_("the show's window could not start OpenGL on {1}"), {printable(target.display_name())})};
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
    if (!show.start()) return {kExitFailure, _("the module refused to start")};
    XEnd end = XEnd::Running;
    for (;;) {
        show.draw(system_time());
        // The last X reads before the wait: every event that came is handled.
        bool resized = false;
        end = target.poll(&resized);
        if (resized) show.resize(target.width(), target.height());
        if (end != XEnd::Running) break;
        if (!wait_for_events(app, target, show.next_draw())) break;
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
        if (!wait_for_events(app, target, std::min(next_draw, watch.next()))) break;
    }
    const bool lost = end == XEnd::Running && shows.lost_window();
    shows.stop();
    return end_of(end, lost, target, signalled);
}
