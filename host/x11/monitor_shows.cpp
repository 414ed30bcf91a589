/*
 * Keeps a list of running shows matched by index to a list of monitor rectangles, each show
 * drawing in a black child window of one parent. layout() brings the list in line with the
 * monitors, draw() then opens and draws the shows and returns the earliest time another Draw is
 * due. stop_from() ends shows for layout(), stop() and the destructor alike. layout() has to come
 * before draw(), because the GL windows look for the child windows from other connections.
 */
#include "host/x11/monitor_shows.h"

#include "platform/kits/screensaver.h"
#include "platform/kits/translation.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <limits>

std::vector<unsigned long> window_children(Display* display, unsigned long window) {
    std::vector<unsigned long> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (display && window && XQueryTree(display, window, &root, &parent, &kids, &n)) {
        // Without children n is 0 and the copied range is empty. The list is Xlib's memory, so it
        // is copied before it is freed.
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

MonitorShows::MonitorShows(Display* display, unsigned long parent, SaverMaker make, const GLWindowOptions& gl)
    : display_(display), parent_(parent), make_(std::move(make)), gl_(gl) {}

MonitorShows::~MonitorShows() { stop(); }

bool MonitorShows::layout(const std::vector<MonitorRect>& monitors, std::string* error) {
    // Surplus shows go first, so that every index left in shows_ is valid in monitors below. Shows
    // are matched by position: going from {A, B, C} to {A, C} stops the third show and moves the
    // second to C's place.
    if (monitors.size() < shows_.size()) stop_from(monitors.size());
    for (size_t i = 0; i < shows_.size(); ++i) {
        Monitor& m = shows_[i];
        if (m.rect == monitors[i]) continue;
        m.rect = monitors[i];
        XMoveResizeWindow(display_, m.window, m.rect.x, m.rect.y, unsigned(m.rect.width), unsigned(m.rect.height));
        m.show->resize(m.rect.width, m.rect.height);
    }
    const int screen = DefaultScreen(display_);
    while (shows_.size() < monitors.size()) {
        std::unique_ptr<BScreenSaver> saver = make_(error);
        if (!saver) return false;
        Monitor m;
        m.rect = monitors[shows_.size()];
        XSetWindowAttributes attr{};
        attr.background_pixel = BlackPixel(display_, screen);
        m.window = XCreateWindow(display_, parent_, m.rect.x, m.rect.y, unsigned(m.rect.width),
                                 unsigned(m.rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel, &attr);
        XMapWindow(display_, m.window);
        Display* display = display_;
        m.show = std::make_unique<Show>(std::move(saver), m.window, m.rect.width, m.rect.height, gl_,
                                        [display](unsigned long w) { return window_children(display, w); });
        const bool started = m.show->start();
        // Stored even when start() failed, so that stop_from() destroys this window with the
        // others.
        shows_.push_back(std::move(m));
        if (!started) {
            *error = _("the module refused to start");
            return false;
        }
    }
    // The GL windows are made on connections of their own: they must find
    // the monitors' windows on the server.
    XSync(display_, False);
    return true;
}

bigtime_t MonitorShows::draw(bigtime_t now) {
    bigtime_t next = std::numeric_limits<bigtime_t>::max();
    bool opened = false;
    for (Monitor& m : shows_) {
        // Once a show has opened in this call, the others still opening are passed over, while
        // those already open get their Draw. A show passed over still counts towards the returned
        // time; with no shows that time is the largest bigtime_t.
        if (!(opened && m.show->opening()) && m.show->draw(now)) opened = true;
        next = std::min(next, m.show->next_draw());
    }
    return next;
}

bool MonitorShows::lost_window() const {
    return std::any_of(shows_.begin(), shows_.end(), [](const Monitor& m) { return m.show->lost_window(); });
}

void MonitorShows::stop() { stop_from(0); }

void MonitorShows::stop_from(size_t from) {
    if (from >= shows_.size()) return;
    // Each show's window goes before ours: a GL window whose parent is
    // destroyed under it would ask the application to quit.  The shows
    // stop side by side (each waits for its render thread's frame), so
    // that ending four takes about as long as ending one.
    std::vector<Show*> stopping;
    for (size_t i = from; i < shows_.size(); ++i) stopping.push_back(shows_[i].show.get());
    stop_side_by_side(stopping);
    for (size_t i = from; i < shows_.size(); ++i) XDestroyWindow(display_, shows_[i].window);
    shows_.resize(from);
    XFlush(display_);
}
