/*
 * Works out which rectangles of the X screen get a show, and notices when they change.
 * MonitorQuery::find() reads the root window's size, collects what RandR 1.5 and Xinerama report
 * and passes it to choose_monitors(), which makes no X calls. find() also keeps RandR's raw answer
 * for randr_changed() to compare with a fresh one. Separately, watch_monitor_layout() selects the
 * change events and returns the event base that is_layout_event() needs to recognise them.
 */
#include "host/x11/monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>

namespace {

// True when the server has RandR 1.5's monitors.
bool has_randr_monitors(Display* display) {
    int event_base, error_base, major = 0, minor = 0;
    // The version is asked for only once the extension is known to be there. Version 1.4 fails the
    // test; 1.5 and 2.0 pass.
    return XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

// RandR's active monitors (the server must have them).
std::vector<MonitorRect> randr_monitors(Display* display) {
    std::vector<MonitorRect> out;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &n);
    for (int i = 0; monitors && i < n; ++i)
        out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
    if (monitors) XRRFreeMonitors(monitors);
    return out;
}

// True when Xinerama is active.
bool xinerama_active(Display* display) {
    int event_base, error_base;
    // The extension can be present but switched off, so both calls are needed.
    return XineramaQueryExtension(display, &event_base, &error_base) && XineramaIsActive(display);
}

// Xinerama's screens (it must be active).
std::vector<MonitorRect> xinerama_monitors(Display* display) {
    std::vector<MonitorRect> out;
    int n = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &n);
    for (int i = 0; screens && i < n; ++i)
        out.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    if (screens) XFree(screens);
    return out;
}

// `r` clipped to a screen of width x height (possibly empty).
MonitorRect clipped(MonitorRect r, int width, int height) {
    // The right and bottom edges are taken before x and y move, so that the size shrinks by what
    // is cut off at the left and top. On a screen 1920 wide, x -100 with width 500 gives right
    // 400, then x 0 and width 400. A rectangle wholly off the screen ends with a zero or negative
    // size, which usable() drops.
    const int right = std::min(r.x + r.width, width), bottom = std::min(r.y + r.height, height);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.width = right - r.x;
    r.height = bottom - r.y;
    return r;
}

// The usable monitors of one source: clipped, without empty ones and
// repeats, in the order given.
std::vector<MonitorRect> usable(const std::vector<MonitorRect>& source, int width, int height) {
    std::vector<MonitorRect> out;
    for (const MonitorRect& m : source) {
        const MonitorRect r = clipped(m, width, height);
        // Repeats are looked for after clipping, so two rectangles that differ only off the screen
        // count as one.
        if (r.width > 0 && r.height > 0 && std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    }
    return out;
}

// True when `inner` lies wholly inside `outer`.
bool inside(const MonitorRect& inner, const MonitorRect& outer) {
    // Shared edges count as inside, so a rectangle lies inside itself; callers comparing monitors
    // rule out equal ones first.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The area of the union of `rects`, in pixels.
int64_t covered_area(const std::vector<MonitorRect>& rects) {
    // The edges of all rectangles cut the plane into a grid whose cells each lie wholly inside or
    // wholly outside any one rectangle, so overlaps are counted once. Two 100x100 rectangles at x
    // 0 and x 50 give three columns of 50x100: 15000 pixels, not 20000.
    std::vector<int> xs, ys;
    for (const MonitorRect& r : rects) {
        xs.insert(xs.end(), {r.x, r.x + r.width});
        ys.insert(ys.end(), {r.y, r.y + r.height});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    int64_t area = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const MonitorRect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            // Edges that line up repeat a coordinate and make cells without area.
            if (cell.width <= 0 || cell.height <= 0) continue;
            for (const MonitorRect& r : rects)
                if (inside(cell, r)) {
                    area += int64_t(cell.width) * cell.height;
                    break;
                }
        }
    return area;
}

// True when the monitors lying inside `outer` (other than itself) cover all
// of it.
bool covered_by_inner(const MonitorRect& outer, const std::vector<MonitorRect>& all) {
    std::vector<MonitorRect> inner;
    for (const MonitorRect& m : all)
        if (m != outer && inside(m, outer)) inner.push_back(m);
    // Everything in inner lies within outer, so equal areas mean that no gap is left. Two
    // 1920x1080 monitors side by side cover a 3840x1080 one: 4147200 pixels both ways.
    return !inner.empty() && covered_area(inner) == int64_t(outer.width) * outer.height;
}

}  // namespace

std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height) {
    const std::vector<MonitorRect> by_randr = usable(randr, screen_width, screen_height);
    const std::vector<MonitorRect> by_xinerama = usable(xinerama, screen_width, screen_height);
    const int64_t screen_area = int64_t(std::max(screen_width, 0)) * std::max(screen_height, 0);
    const int64_t randr_area = covered_area(by_randr);
    // A tie goes to RandR. With one monitor each on a 3840x1080 screen, RandR's 1920x1080 loses to
    // Xinerama's 3840x1080 by area, though the counts are equal.
    const bool xinerama_better =
        !by_xinerama.empty() && (by_xinerama.size() > by_randr.size() ||
                                 (randr_area < screen_area && covered_area(by_xinerama) > randr_area));
    const std::vector<MonitorRect>& chosen = xinerama_better ? by_xinerama : by_randr;
    if (chosen.empty()) {
        if (screen_area > 0) return {{0, 0, screen_width, screen_height}};
        return {};
    }
    // Leftovers first, so that a monitor inside a leftover is not taken
    // for its clone.
    std::vector<MonitorRect> real;
    // Each monitor is tested against the full chosen list, so the result does not depend on the
    // order.
    for (const MonitorRect& m : chosen)
        if (!covered_by_inner(m, chosen)) real.push_back(m);
    std::vector<MonitorRect> out;
    // A 1280x720 monitor inside a 1920x1080 one passes the first step, as it does not cover the
    // larger, and is dropped here.
    for (const MonitorRect& m : real)
        if (std::none_of(real.begin(), real.end(), [&](const MonitorRect& o) { return o != m && inside(m, o); }))
            out.push_back(m);
    return out;
}

MonitorQuery::MonitorQuery(Display* display)
    : display_(display), randr_(has_randr_monitors(display)), xinerama_(xinerama_active(display)) {}

std::vector<MonitorRect> MonitorQuery::find() {
    // The root window's size is the screen's as the server has it now
    // (Xlib's DisplayWidth lags until a RandR event is seen).
    XWindowAttributes root;
    int width = DisplayWidth(display_, DefaultScreen(display_)), height = DisplayHeight(display_, DefaultScreen(display_));
    if (XGetWindowAttributes(display_, DefaultRootWindow(display_), &root)) {
        width = root.width;
        height = root.height;
    }
    // Kept as reported, before clipping and choosing, because randr_changed() compares raw lists.
    last_randr_ = randr_ ? randr_monitors(display_) : std::vector<MonitorRect>{};
    return choose_monitors(last_randr_, xinerama_ ? xinerama_monitors(display_) : std::vector<MonitorRect>{}, width,
                           height);
}

// The same monitors in another order count as a change. The stored list is left alone, so a change
// keeps being reported until find() runs again.
bool MonitorQuery::randr_changed() { return randr_ && randr_monitors(display_) != last_randr_; }

std::vector<MonitorRect> find_monitors(Display* display) { return MonitorQuery(display).find(); }

int watch_monitor_layout(Display* display) {
    int event_base, error_base;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return -1;
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return event_base;
}

bool is_layout_event(const XEvent& event, int event_base) {
    if (event_base < 0) return false;
    // The server assigns the extension's event numbers, so they are told by their offset from the
    // base. RRNotify carries both the CRTC and the output changes.
    if (event.type != event_base + RRScreenChangeNotify && event.type != event_base + RRNotify) return false;
    XRRUpdateConfiguration(const_cast<XEvent*>(&event));
    return true;
}
