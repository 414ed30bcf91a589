// The monitors of the X screen, and --fullscreen on several of them: one
// show per monitor, each a child process drawing into a window of its own
// that covers its monitor inside the full-screen window.
#ifndef QUINDLE_HOST_MONITORS_H
#define QUINDLE_HOST_MONITORS_H

#include <string>
#include <sys/types.h>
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

// The monitors to use, from what the server reports: RandR's monitors when
// there are any, else Xinerama's screens, else the whole screen.  Each is
// clipped to the screen; empty ones and repeats (mirrored outputs) are
// dropped.  Kept in the order reported.
std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height);

// The monitors of the default screen of `display` (RandR 1.5, Xinerama,
// the whole screen: see choose_monitors).  One round trip or two.
std::vector<MonitorRect> find_monitors(Display* display);

// Asks the server for RandR's layout-change events on the root window;
// returns RandR's event base, or -1 when the server has no RandR (then
// layout changes are found only by asking again).
int watch_monitor_layout(Display* display);

// True when `event` is one of RandR's layout-change events (with
// `event_base` from watch_monitor_layout); updates Xlib's idea of the
// screen's size.
bool is_layout_event(const XEvent& event, int event_base);

// The shows of --fullscreen on several monitors.  Each monitor gets a
// black child window of `parent` (made on `display`, which must outlive
// this) and a child process, this program run with `arguments` followed by
// --window-id and that window.  Input is not selected on the windows: it
// reaches the parent, which holds the grabs.
class MonitorShows {
public:
    MonitorShows(Display* display, unsigned long parent, std::vector<std::string> arguments);
    // Ends every show (see stop).
    ~MonitorShows();
    MonitorShows(const MonitorShows&) = delete;
    MonitorShows& operator=(const MonitorShows&) = delete;

    // Makes the shows match `monitors`: windows of kept monitors are moved
    // and resized (their shows follow), extra ones are ended, new ones
    // started.  False with *error set when a process cannot be started.
    bool layout(const std::vector<MonitorRect>& monitors, std::string* error);
    // Sends SIGTERM to every show, waits for them all to end (SIGKILL for
    // any that outlasts a generous budget) and destroys their windows.
    void stop();
    // When a show ended by itself: true with *status set to the exit
    // status the program should end with (its own, or 1 when a signal
    // ended it) and *why to a line for standard error ("" when the show
    // already said why, with a status of its own).
    bool ended_by_itself(int* status, std::string* why);

    size_t size() const { return shows_.size(); }
    // The pid and window of show i (for tests and messages).
    pid_t pid(size_t i) const { return shows_[i].pid; }
    unsigned long window(size_t i) const { return shows_[i].window; }

private:
    struct Show {
        MonitorRect rect;
        unsigned long window = 0;
        pid_t pid = -1;
    };
    // Starts a show's process for its window.
    bool start(Show* show, std::string* error);
    // Ends the shows from index `from` on and drops them.
    void stop_from(size_t from);

    Display* display_;
    unsigned long parent_;
    std::vector<std::string> arguments_;
    std::string program_;
    std::vector<Show> shows_;
};

#endif
