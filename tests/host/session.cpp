#include "session.h"
#include "x_events.h"

#include <X11/Xutil.h>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {
// The test's own requests may name a window of the program that is just
// going away or not mapped yet (a screenshot, its attributes): Xlib's
// default handler would end the test program; the asking code sees the
// failed reply (an empty picture, a false status) and looks again.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

Session::Session(int width, int height, std::vector<std::string> extra) : server_(width, height, std::move(extra)) {
    connect();
}

Session::Session(const Nested& nested)
    : host_(std::make_unique<PrivateXServer>(nested.host_width, nested.host_height)),
      server_(nested.program, nested.args, host_->ok() ? host_->name() : std::string(":-1")) {
    connect();
}

void Session::connect() {
    if (!server_.ok()) return;
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(server_.name().c_str());
    char templ[] = "/tmp/quindle-config-XXXXXX";
    if (mkdtemp(templ)) config_dir_ = templ;
}

Session::~Session() {
    // The server may be gone already (a test that kills it).
    if (display_) XCloseDisplay(display_);
    if (!config_dir_.empty()) rmdir(config_dir_.c_str());
}

std::unique_ptr<Child> Session::run(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
    env["DISPLAY"] = server_.name();
    // On the X server even when the tests run on a Wayland desktop.
    env.emplace("WAYLAND_DISPLAY", "");
    if (!config_dir_.empty()) env.emplace("XDG_CONFIG_HOME", config_dir_);
    return std::make_unique<Child>(quindle_program(), args, env);
}

Window Session::make_window(int x, int y, int width, int height, unsigned long rgb) {
    XSetWindowAttributes attr{};
    attr.background_pixel = rgb;  // 24-bit TrueColor: the pixel is 0xRRGGBB
    attr.override_redirect = True;
    Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attr);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
}

Image Session::shot(Window w) {
    XSync(display_, False);
    return capture_window(display_, w ? w : DefaultRootWindow(display_));
}

namespace {
// The top-level windows of the screen, bottom first.
std::vector<Window> top_level(Display* d) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) out.assign(children, children + n);
    if (children) XFree(children);
    return out;
}
}  // namespace

Window Session::find_named(const char* title) {
    for (Window w : top_level(display_)) {
        char* name = nullptr;
        bool match = XFetchName(display_, w, &name) && name && std::string(name) == title;
        if (name) XFree(name);
        if (match) return w;
    }
    return 0;
}

Window Session::find_override_redirect() {
    for (Window w : top_level(display_)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, w, &a) && a.override_redirect && a.map_state == IsViewable) return w;
    }
    return 0;
}

bool Session::can_grab() {
    const Window root = DefaultRootWindow(display_);
    const bool keyboard =
        XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(display_, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                      None, CurrentTime) == GrabSuccess;
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return keyboard && pointer;
}

namespace {
// Sends a synthetic key or button press (`type`) with keycode or button
// `detail` to w; key and button events share one layout.
void send_press(Display* d, Window w, int type, unsigned int detail, long mask) {
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.display = d;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(d);
    ev.xkey.same_screen = True;
    ev.xkey.keycode = detail;
    XSendEvent(d, w, True, mask, &ev);
    XSync(d, False);
}
}  // namespace

void Session::send_key(Window w, unsigned long keysym) {
    send_press(display_, w, KeyPress, XKeysymToKeycode(display_, KeySym(keysym)), KeyPressMask);
}

void Session::send_button(Window w) { send_press(display_, w, ButtonPress, Button1, ButtonPressMask); }

void Session::send_close(Window w) { send_wm_delete(display_, w); }

bool wait_for_cube(Session& s, Window w, const std::string& name, std::chrono::milliseconds timeout) {
    Image last;
    if (wait_until([&] {
            last = s.shot(w);
            return shows_cube(census(last));
        }, timeout, 100ms))
        return true;
    keep_picture(last, name);
    return false;
}
