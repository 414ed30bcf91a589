#include "host/x11/saver_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <strings.h>

namespace {

// The WM_CLASS class names XScreenSaver gives its windows: the daemon's
// saver windows and its settings dialog (compared without regard to case).
constexpr const char* kXScreenSaverClasses[] = {"XScreenSaver", "Xscreensaver-settings"};

// How far up the tree the query looks: a preview lies a level or two below
// its dialog's top-level window.
constexpr int kMaxDepth = 32;

// Ignores every protocol error (a window that goes away during the query).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Sets the process's Xlib error handler for its own lifetime, then puts the
// one before it back.
class QuietErrors {
public:
    QuietErrors() : previous_(XSetErrorHandler(ignore_x_error)) {}
    ~QuietErrors() { XSetErrorHandler(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    int (*previous_)(Display*, XErrorEvent*);
};

// A display connection closed when it goes out of scope.
class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display_) XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

// The WM_CLASS of `w`, empty names when it has none.
WindowClass class_of(Display* display, Window w) {
    WindowClass out;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, w, &hint)) {
        if (hint.res_name) out.instance = hint.res_name;
        if (hint.res_class) out.name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

// The parent of `w`, 0 when the query fails.
Window parent_of(Display* display, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

}  // namespace

bool from_xscreensaver(const std::vector<WindowClass>& lineage) {
    for (const WindowClass& c : lineage)
        for (const char* name : kXScreenSaverClasses)
            if (strcasecmp(c.name.c_str(), name) == 0) return true;
    return false;
}

SpeedChoice choose_speed(int32 rots_option, bool xscreensaver) {
    SpeedChoice choice;
    choice.read_stored = !xscreensaver;
    choice.rots = rots_option != 0 ? rots_option : xscreensaver ? kRotsDefault : 0;
    return choice;
}

std::vector<WindowClass> window_lineage(unsigned long window) {
    std::vector<WindowClass> lineage;
    // Called before the program's own X set-up: Xlib must be ready for the
    // threads that come later before its first call.
    XInitThreads();
    const QuietErrors quiet;
    const Connection connection;
    Display* display = connection.get();
    if (!display || window == 0) return lineage;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(display, window, &attr)) return lineage;
    const Window root = attr.root;
    Window w = window;
    for (int depth = 0; w != 0 && w != root && depth < kMaxDepth; ++depth) {
        lineage.push_back(class_of(display, w));
        w = parent_of(display, w);
    }
    return lineage;
}

bool handed_by_xscreensaver(const Options& options) {
    const bool given = options.root_from_env || options.mode == ShowMode::WindowId;
    return given && from_xscreensaver(window_lineage(options.window_id));
}
