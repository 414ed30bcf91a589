// The monitors of the X screen: what RandR and Xinerama report, which of
// them --fullscreen shows on, and the server's layout-change events.
#ifndef QUINDLE_HOST_X11_MONITORS_H
#define QUINDLE_HOST_X11_MONITORS_H

#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

// A monitor's place on the screen, in pixels.
struct MonitorRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitorRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const MonitorRect& o) const { return !(*this == o); }
};

// The monitors to show on, from what the server reports (`xinerama` empty
// when Xinerama is not active), in the order reported:
//  - each is clipped to the screen; empty ones and repeats (mirrored
//    outputs) are dropped;
//  - the source that describes the screen better: RandR's monitors, unless
//    Xinerama reports more heads, or RandR's monitors leave part of the
//    screen uncovered and Xinerama's cover more of it; the whole screen
//    when neither has a usable monitor;
//  - a monitor whose whole area is covered by other monitors lying inside
//    it is a leftover over real ones (RandR's automatic monitor beside
//    monitors set by hand): dropped;
//  - a monitor lying wholly inside another that is kept is a clone (a
//    smaller output showing part of a larger one): dropped, so the larger
//    shows one picture.
std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height);

// The monitors of the default screen of a display, asked for again and
// again: which extensions the server has is learnt once.
class MonitorQuery {
public:
    explicit MonitorQuery(Display* display);
    // The monitors to show on now (RandR 1.5's and Xinerama's, chosen by
    // choose_monitors).  A few round trips.
    std::vector<MonitorRect> find();
    // True when RandR's monitors are not those the last find() saw.  One
    // round trip (none without RandR 1.5, whose layout cannot change).
    // RandR sends no event when monitors are set or deleted by hand
    // (xrandr --setmonitor), so this is how such a change is seen.
    bool randr_changed();
    // True when the server has RandR 1.5's monitors.
    bool has_randr() const { return randr_; }

private:
    Display* display_;
    bool randr_, xinerama_;
    std::vector<MonitorRect> last_randr_;
};

// MonitorQuery(display).find().
std::vector<MonitorRect> find_monitors(Display* display);

// Asks the server for RandR's layout-change events on the root window;
// returns RandR's event base, or -1 when the server has no RandR (then
// layout changes are found only by asking again).
int watch_monitor_layout(Display* display);

// True when `event` is one of RandR's layout-change events (with
// `event_base` from watch_monitor_layout); updates Xlib's idea of the
// screen's size.
bool is_layout_event(const XEvent& event, int event_base);

#endif
