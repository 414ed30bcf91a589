#include "host/x11/x_target.h"

#include "host/show_input.h"
#include "host/x11/x_server_probe.h"
#include "host/x11/monitors.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/x11/x11_window_properties.h"
#include "quindle_icon.h"
#include "quindle_version.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atomic>
#include <poll.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

constexpr const char* kWindowTitle = "Quindle " QUINDLE_VERSION;
// How long we wait for our window to be mapped before going on anyway.
constexpr auto kMapWait = std::chrono::seconds(2);

// Events we ask for on each kind of window.
constexpr long kOwnWindowEvents = KeyPressMask | StructureNotifyMask;
constexpr long kFullscreenEvents = KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
constexpr long kGivenWindowEvents = StructureNotifyMask;

// The host's own connection; protocol errors on it are counted for the
// checks that need them.  Errors on other connections (the GL window's)
// are ignored.
std::atomic<Display*> g_host_display{nullptr};
std::atomic<int> g_host_errors{0};

// Records a protocol error; never ends the process.
int on_x_error(Display* display, XErrorEvent*) {
    if (display == g_host_display.load()) g_host_errors.fetch_add(1);
    return 0;
}

// A broken connection: nothing more can be drawn or cleaned up on the
// server, so the process ends at once (no core, no hang).
// Several threads (the host's, the GL window's) may see the break at once:
// the first says so and ends the process, the others wait for that.
int on_x_io_error(Display* display) {
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (reported.test_and_set()) {
        for (;;) pause();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "quindle: %s\n",
                 with_values(_("lost the connection to the X server {1}"),
                             {display ? printable(DisplayString(display)) : std::string()})
                     .c_str());
    _exit(1);
}

// Text for the window id in messages: 0x... as X tools print it.
std::string hex_id(unsigned long id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", id);
    return buf;
}

// Where our window would like to be: a full-screen window where it is;
// the --window window where --geometry puts it (a size or place the user
// asked for is one the window manager keeps), else where the window
// manager likes.
WindowPlacement placement(bool fullscreen, const Geometry* geometry, int x, int y, int width, int height) {
    WindowPlacement place;
    place.x = x;
    place.y = y;
    place.width = width;
    place.height = height;
    if (fullscreen) {
        place.position = HintSource::Program;
        return place;
    }
    if (!geometry) return place;
    place.size = HintSource::User;
    if (geometry->has_position) {
        place.position = HintSource::User;
        static constexpr int kGravity[2][2] = {{NorthWestGravity, SouthWestGravity},
                                               {NorthEastGravity, SouthEastGravity}};
        place.gravity = kGravity[geometry->x_from_right][geometry->y_from_bottom];
    }
    return place;
}

}  // namespace

namespace {

// Whether the server of $DISPLAY answers a connection in time; *error set
// to the line when it does not.
bool server_answers(const Options& options, std::string* error) {
    const char* env = std::getenv("DISPLAY");
    const XAnswer answer = x_server_answer(env, kXAnswerBudget);
    if (answer == XAnswer::Answered) return true;
    *error = x_answer_failure(answer, printable(env ? env : ""), options.display.empty() ? "$DISPLAY" : "--display");
    return false;
}

}  // namespace

std::string display_failure(const Options& options) {
    const char* env = std::getenv("DISPLAY");
    const char* source = options.display.empty() ? "$DISPLAY" : "--display";
    return env && *env ? with_values(_("cannot open the X display \"{1}\" named by {2}"), {printable(env), source})
                       : std::string(_("no X display: $DISPLAY is not set"));
}

bool can_open_display(const Options& options, std::string* error) {
    if (!server_answers(options, error)) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        *error = display_failure(options);
        return false;
    }
    XCloseDisplay(display);
    return true;
}

void install_x_error_handlers() {
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
}

XTarget::~XTarget() {
    if (!display_) return;
    if (own_window_ && window_) XDestroyWindow(display_, window_);
    g_host_display.store(nullptr);
    XCloseDisplay(display_);
}

bool XTarget::open(const Options& options, std::string* error, int* status) {
    if (!server_answers(options, error)) {
        *status = 1;
        return false;
    }
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        *status = 1;
        *error = display_failure(options);
        return false;
    }
    g_host_display.store(display_);
    display_name_ = DisplayString(display_);
    const std::string shown_name = printable(display_name_);

    if (options.mode == ShowMode::Window || options.mode == ShowMode::Fullscreen)
        return make_window(options.mode == ShowMode::Fullscreen, options.has_geometry ? &options.geometry : nullptr);

    const bool given = options.mode == ShowMode::WindowId || options.root_from_env;
    window_ = given ? options.window_id : DefaultRootWindow(display_);
    XWindowAttributes attr;
    const std::string from = options.root_from_env ? _(" (from $XSCREENSAVER_WINDOW)") : "";
    if (!XGetWindowAttributes(display_, window_, &attr)) {
        *status = 2;
        *error = with_values(_("no window {1} on display {2}{3}: expected an existing X window"),
                             {hex_id(window_), shown_name, from});
        window_ = 0;
        return false;
    }
    // Nothing can be drawn in an input-only window.
    if (attr.c_class == InputOnly) {
        *status = 2;
        *error = with_values(_("window {1} on display {2}{3} is input-only: expected a window that can be drawn in"),
                             {hex_id(window_), shown_name, from});
        window_ = 0;
        return false;
    }
    width_ = attr.width;
    height_ = attr.height;
    // Only our own event mask on someone else's window: we never change it.
    XSelectInput(display_, window_, kGivenWindowEvents);
    XSync(display_, False);
    return true;
}

bool XTarget::make_window(bool fullscreen, const Geometry* geometry) {
    const int screen = DefaultScreen(display_);
    fullscreen_ = fullscreen;
    const WindowSize usual = fullscreen ? WindowSize() : fitting_size();
    width_ = fullscreen ? DisplayWidth(display_, screen) : usual.width;
    height_ = fullscreen ? DisplayHeight(display_, screen) : usual.height;
    // --geometry places the --window window: WxH, and X and Y from the
    // screen's left and top (or right and bottom) edges.
    int x = 0, y = 0;
    const bool placed = !fullscreen && geometry && geometry->has_position;
    if (!fullscreen && geometry) {
        width_ = geometry->width;
        height_ = geometry->height;
        if (placed) {
            x = geometry->x_from_right ? DisplayWidth(display_, screen) - width_ - geometry->x : geometry->x;
            y = geometry->y_from_bottom ? DisplayHeight(display_, screen) - height_ - geometry->y : geometry->y;
        }
    }

    XSetWindowAttributes attr{};
    attr.background_pixel = BlackPixel(display_, screen);
    attr.override_redirect = fullscreen ? True : False;
    attr.event_mask = fullscreen ? kFullscreenEvents : kOwnWindowEvents;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, unsigned(width_), unsigned(height_), 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect | CWEventMask, &attr);
    own_window_ = true;

    set_top_level_properties(display_, window_, kWindowTitle, placement(fullscreen, geometry, x, y, width_, height_),
                             WindowIcon{kQuindleIcon, std::size(kQuindleIcon)});
    protocols_atom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    delete_atom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {Atom(delete_atom_)};
    XSetWMProtocols(display_, window_, protocols, 1);

    XMapRaised(display_, window_);
    // Wait until it is mapped: the keyboard focus needs a viewable window,
    // and the GL window should appear inside a visible one.
    // Sleeps on the connection between looks, so it returns as soon as the
    // server reports the map.
    XEvent ev;
    const auto deadline = std::chrono::steady_clock::now() + kMapWait;
    while (!XCheckTypedWindowEvent(display_, window_, MapNotify, &ev)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&connection, 1, int(left.count()) + 1);
    }
    if (fullscreen) take_input();
    XSync(display_, False);
    return true;
}

WindowSize XTarget::fitting_size() {
    const std::vector<MonitorRect> monitors = find_monitors(display_);
    if (monitors.empty()) return kUsualWindowSize;
    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned int mask;
    const bool pointer = XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    const MonitorRect* room = &monitors.front();
    for (const MonitorRect& m : monitors)
        if (pointer && x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
            room = &m;
            break;
        }
    return fitting_window_size(room->width, room->height);
}

// Takes the keyboard focus for the full-screen window, which lies over
// every other, so that no key reaches a hidden application; hides the
// pointer and notes where it is.  No grab: a screen locker that starts
// meanwhile must be able to take keyboard and pointer.
void XTarget::take_input() {
    static char empty_bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display_, window_, empty_bits, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XDefineCursor(display_, window_, cursor);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFreeCursor(display_, cursor);
    XFreePixmap(display_, blank);
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display_, window_, &root, &child, &pointer_x_, &pointer_y_, &wx, &wy, &mask);
}

bool XTarget::has_glx() const {
    int error_base, event_base;
    return display_ && glXQueryExtension(display_, &error_base, &event_base);
}

XEnd XTarget::poll(bool* resized) {
    *resized = false;
    XEnd end = XEnd::Running;
    while (display_ && XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        // What the user did in our own window, for the rule that says
        // whether it ends the show.
        std::optional<GLInput> input;
        switch (ev.type) {
            case ClientMessage:
                if (own_window_ && ev.xclient.window == window_ && ev.xclient.message_type == protocols_atom_ &&
                    (unsigned long)ev.xclient.data.l[0] == delete_atom_)
                    input = GLInput{GLInputKind::Close};
                break;
            case KeyPress:
                if (own_window_) input = GLInput{GLInputKind::Key, uint32(XLookupKeysym(&ev.xkey, 0))};
                break;
            case ButtonPress:
                if (own_window_) input = GLInput{GLInputKind::Button};
                break;
            case MotionNotify:
                // The pointer where it was when the show began has not moved.
                if (own_window_ && (ev.xmotion.x_root != pointer_x_ || ev.xmotion.y_root != pointer_y_))
                    input = GLInput{GLInputKind::Motion};
                break;
            case ConfigureNotify:
                if (ev.xconfigure.window == window_ &&
                    (ev.xconfigure.width != width_ || ev.xconfigure.height != height_)) {
                    width_ = ev.xconfigure.width;
                    height_ = ev.xconfigure.height;
                    *resized = true;
                }
                break;
            case DestroyNotify:
                if (ev.xdestroywindow.window == window_) {
                    window_ = 0;
                    own_window_ = false;
                    return XEnd::TargetGone;
                }
                break;
            default:
                if (is_layout_event(ev, layout_event_base_)) layout_changed_ = true;
                break;
        }
        if (input && input_ends_show(*input, fullscreen_))
            end = input->kind == GLInputKind::Close ? XEnd::Closed : XEnd::Input;
    }
    return end;
}

int XTarget::connection_fd() const { return display_ ? ConnectionNumber(display_) : -1; }

void XTarget::watch_layout() {
    if (display_ && fullscreen_) layout_event_base_ = watch_monitor_layout(display_);
}

bool XTarget::take_layout_change() {
    const bool changed = layout_changed_;
    layout_changed_ = false;
    return changed;
}

void XTarget::fit_screen() {
    if (!display_ || !fullscreen_ || !own_window_) return;
    XWindowAttributes root;
    if (!XGetWindowAttributes(display_, DefaultRootWindow(display_), &root)) return;
    if (root.width != width_ || root.height != height_)
        XMoveResizeWindow(display_, window_, 0, 0, unsigned(root.width), unsigned(root.height));
}
