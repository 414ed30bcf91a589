// --fullscreen on several monitors: one show per monitor in this process,
// each a module object of its own drawing into a black child window of the
// full-screen window that covers its monitor.
#ifndef QUINDLE_HOST_X11_MONITOR_SHOWS_H
#define QUINDLE_HOST_X11_MONITOR_SHOWS_H

#include "host/x11/monitors.h"
#include "host/show.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// The children of X window `window`, as the server has them now (none when
// it has gone).
std::vector<unsigned long> window_children(Display* display, unsigned long window);

class MonitorShows {
public:
    // Shows inside `parent` (made on `display`, which must outlive this),
    // their module objects from `make`, their GL windows made with `gl`.
    // Input is not selected on the monitors' windows: it reaches the
    // parent, which has the keyboard focus.
    MonitorShows(Display* display, unsigned long parent, SaverMaker make, const GLWindowOptions& gl);
    // Stops every show and destroys its window.
    ~MonitorShows();
    MonitorShows(const MonitorShows&) = delete;
    MonitorShows& operator=(const MonitorShows&) = delete;

    // Makes the shows match `monitors`: the windows of kept monitors are
    // moved and resized (their shows follow), extra shows are stopped and
    // their windows destroyed, new ones get a window and a started show
    // (drawn from the next draw() on).  False with *error set when a module
    // object cannot be made or refuses to start.
    bool layout(const std::vector<MonitorRect>& monitors, std::string* error);
    // Gives the shows the Draw calls due at `now`, but opens at most one
    // show's window a call, so that a show that fails to start (and asks
    // the application to quit) is seen before the next starts.  Returns
    // when the next Draw is due.
    bigtime_t draw(bigtime_t now);
    // True when a window that a show's module made has gone.
    bool lost_window() const;
    // Stops every show and destroys the windows.
    void stop();

    size_t size() const { return shows_.size(); }

private:
    struct Monitor {
        MonitorRect rect;
        unsigned long window = 0;
        std::unique_ptr<Show> show;
    };
    // Stops the shows from index `from` on, destroys their windows and drops
    // them.
    void stop_from(size_t from);

    Display* display_;
    unsigned long parent_;
    SaverMaker make_;
    GLWindowOptions gl_;
    std::vector<Monitor> shows_;
};

#endif
