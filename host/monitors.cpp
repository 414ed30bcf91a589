/*
 * Works out the monitors' rectangles and runs one child process, in a child window of its own, on
 * each. find_monitors asks RandR, then Xinerama if RandR reports nothing, and choose_monitors
 * cleans the answer. MonitorShows::layout matches shows to monitors by index, starting, moving or
 * ending shows as the list changes, while ended_by_itself polls for children that have exited.
 * Both work on shows_, where a positive pid means a child not yet reaped; the display must stay
 * open until the last stop.
 */
#include "host/monitors.h"

#include "host/module_loader.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the shows get to end after SIGTERM before SIGKILL: far more
// than a show needs (tens of milliseconds), so only a stuck one is killed.
constexpr auto kStopBudget = std::chrono::seconds(3);
// waitpid has no time limit of its own, so stop_from looks again at this interval.
constexpr auto kStopPoll = std::chrono::milliseconds(1);

// The form --window-id is given: 44040195 becomes "0x2a00003". Even a 64-bit id fits the buffer,
// at 19 bytes with its terminator.
std::string hex_id(unsigned long id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", id);
    return buf;
}

// A 1920 by 1080 monitor to the right of one 1280 wide reads "1920x1080+1280+0".
std::string describe(const MonitorRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// RandR 1.5's active monitors, or none when the server lacks them.
std::vector<MonitorRect> randr_monitors(Display* display) {
    std::vector<MonitorRect> out;
    int event_base, error_base, major = 0, minor = 0;
    // XRRGetMonitors came with RandR 1.5, so a 1.4 server gives an empty list and the caller turns
    // to Xinerama.
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5))
        return out;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &n);
    for (int i = 0; monitors && i < n; ++i)
        out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
    if (monitors) XRRFreeMonitors(monitors);
    return out;
}

std::vector<MonitorRect> xinerama_monitors(Display* display) {
    std::vector<MonitorRect> out;
    int event_base, error_base;
    // The extension can be present but inactive, which counts as no answer.
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) return out;
    int n = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &n);
    for (int i = 0; screens && i < n; ++i)
        out.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    if (screens) XFree(screens);
    return out;
}

}  // namespace

// Clips each rectangle to the screen, drops empty ones and keeps equal ones once, so that mirrored
// monitors get a single show. Xinerama's list counts only if RandR's leaves nothing, and the whole
// screen stands in when both do.
std::vector<MonitorRect> choose_monitors(const std::vector<MonitorRect>& randr,
                                         const std::vector<MonitorRect>& xinerama, int screen_width,
                                         int screen_height) {
    std::vector<MonitorRect> out;
    for (const std::vector<MonitorRect>* source : {&randr, &xinerama}) {
        for (MonitorRect r : *source) {
            // The far edges are taken before x and y are clamped: on a screen 1920 wide, x -100
            // with width 800 gives right 700, then x 0 and width 700. Clamping first would give
            // 800.
            const int right = std::min(r.x + r.width, screen_width), bottom = std::min(r.y + r.height, screen_height);
            r.x = std::max(r.x, 0);
            r.y = std::max(r.y, 0);
            r.width = right - r.x;
            r.height = bottom - r.y;
            // A monitor wholly off the screen ends here; X refuses a window of zero width or
            // height.
            if (r.width <= 0 || r.height <= 0) continue;
            if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
        }
        if (!out.empty()) return out;
    }
    if (screen_width > 0 && screen_height > 0) out.push_back({0, 0, screen_width, screen_height});
    return out;
}

std::vector<MonitorRect> find_monitors(Display* display) {
    // The root window's size is the screen's as the server has it now
    // (Xlib's DisplayWidth lags until a RandR event is seen).
    XWindowAttributes root;
    // Used only if the root window's attributes cannot be read.
    int width = DisplayWidth(display, DefaultScreen(display)), height = DisplayHeight(display, DefaultScreen(display));
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &root)) {
        width = root.width;
        height = root.height;
    }
    std::vector<MonitorRect> randr = randr_monitors(display);
    return choose_monitors(randr, randr.empty() ? xinerama_monitors(display) : std::vector<MonitorRect>{}, width,
                           height);
}

int watch_monitor_layout(Display* display) {
    int event_base, error_base;
    if (!XRRQueryExtension(display, &event_base, &error_base)) return -1;
    // The events arrive on this connection's queue, numbered from the returned base, which the
    // server assigns; is_layout_event needs that base to know them.
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return event_base;
}

bool is_layout_event(const XEvent& event, int event_base) {
    if (event_base < 0) return false;
    if (event.type != event_base + RRScreenChangeNotify && event.type != event_base + RRNotify) return false;
    // Lets Xlib bring its stored screen size up to date after a screen change; the call takes a
    // non-const pointer, hence the cast.
    XRRUpdateConfiguration(const_cast<XEvent*>(&event));
    return true;
}

MonitorShows::MonitorShows(Display* display, unsigned long parent, std::vector<std::string> arguments)
    : display_(display), parent_(parent), arguments_(std::move(arguments)), program_(program_path()) {}

MonitorShows::~MonitorShows() { stop(); }

bool MonitorShows::layout(const std::vector<MonitorRect>& monitors, std::string* error) {
    // Shrinking comes first, so that monitors[i] below exists for every show left.
    if (monitors.size() < shows_.size()) stop_from(monitors.size());
    for (size_t i = 0; i < shows_.size(); ++i) {
        if (shows_[i].rect == monitors[i]) continue;
        shows_[i].rect = monitors[i];
        // The process keeps running; only its window moves.
        XMoveResizeWindow(display_, shows_[i].window, monitors[i].x, monitors[i].y, unsigned(monitors[i].width),
                          unsigned(monitors[i].height));
    }
    const int screen = DefaultScreen(display_);
    while (shows_.size() < monitors.size()) {
        Show show;
        show.rect = monitors[shows_.size()];
        XSetWindowAttributes attr{};
        attr.background_pixel = BlackPixel(display_, screen);
        show.window = XCreateWindow(display_, parent_, show.rect.x, show.rect.y, unsigned(show.rect.width),
                                    unsigned(show.rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixel, &attr);
        XMapWindow(display_, show.window);
        // The show's process must find the window on the server.
        XSync(display_, False);
        const bool started = start(&show, error);
        // Kept even when the start failed, so that stop_from destroys its window as well.
        shows_.push_back(show);
        if (!started) return false;
    }
    XFlush(display_);
    return true;
}

// Runs this same program again with the given arguments and the window's id added: "--fullscreen"
// becomes "--fullscreen --window-id 0x2a00003". The argument list is complete before fork, since
// allocating memory in the child could hang on a lock another thread held. argv points into args,
// so args must not change once argv is filled.
bool MonitorShows::start(Show* show, std::string* error) {
    std::vector<std::string> args{program_};
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    args.push_back("--window-id");
    args.push_back(hex_id(show->window));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    static const char kExecFailed[] = "quindle: cannot run the show for a monitor\n";

    // Read before fork, so the child can tell whether the parent died before prctl took effect,
    // when no signal would come. The kernel watches the thread that forked, so that thread must
    // outlive the shows.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.  A parent that dies,
        // however it dies, takes the show along.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        execv(argv[0], argv.data());
        (void)!write(2, kExecFailed, sizeof kExecFailed - 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(1);
    }
    if (pid < 0) {
        *error = "cannot start the show for the monitor " + describe(show->rect) + ": " + std::strerror(errno);
        return false;
    }
    show->pid = pid;
    return true;
}

void MonitorShows::stop() { stop_from(0); }

void MonitorShows::stop_from(size_t from) {
    if (from >= shows_.size()) return;
    // Every show is signalled before any is waited for, so they end side by side and share one
    // deadline.
    for (size_t i = from; i < shows_.size(); ++i)
        if (shows_[i].pid > 0) kill(shows_[i].pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopBudget;
    for (size_t i = from; i < shows_.size(); ++i) {
        Show& s = shows_[i];
        while (s.pid > 0) {
            // Zero means still running. The pid or an error both mean there is nothing left to
            // wait for, and -1 then keeps a number the system may reuse from being signalled.
            if (waitpid(s.pid, nullptr, WNOHANG) != 0) {
                s.pid = -1;
            } else if (std::chrono::steady_clock::now() > deadline) {
                kill(s.pid, SIGKILL);
                // May block, as SIGKILL cannot be caught or held back.
                waitpid(s.pid, nullptr, 0);
                s.pid = -1;
            } else {
                std::this_thread::sleep_for(kStopPoll);
            }
        }
    }
    // The windows go after their processes, so that no show loses its window while still drawing.
    for (size_t i = from; i < shows_.size(); ++i) XDestroyWindow(display_, shows_[i].window);
    shows_.resize(from);
    XSync(display_, False);
}

// Reports one ended show a call, the lowest index first, and leaves both outputs alone when it
// returns false. An exit passes on its status with an empty *why, and the caller then prints
// nothing more; a death by signal gives status 1 and a line to print.
bool MonitorShows::ended_by_itself(int* status, std::string* why) {
    for (size_t i = 0; i < shows_.size(); ++i) {
        Show& s = shows_[i];
        int st = 0;
        if (s.pid <= 0 || waitpid(s.pid, &st, WNOHANG) != s.pid) continue;
        s.pid = -1;
        if (WIFEXITED(st)) {
            *status = WEXITSTATUS(st);
            why->clear();
        } else {
            *status = 1;
            *why = "the show on the monitor " + describe(s.rect) + " ended on signal " +
                   std::to_string(WTERMSIG(st));
        }
        return true;
    }
    return false;
}
