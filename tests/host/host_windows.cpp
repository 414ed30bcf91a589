/*
 * Builds the window, or nested pair of windows, that stands for each host, from one helper that
 * creates, labels and maps a single window. Where a host nests, the outer window is made first and
 * serves as parent of the inner one, and it is the inner one that is returned. The cases differ in
 * which of the two carries a WM_CLASS.
 */
#include "host_windows.h"

#include <X11/Xutil.h>

namespace {

// A mapped black window at 0,0 inside `parent`, with the WM_CLASS
// instance/class when `klass` is given and the title `title`.
Window make(Display* display, Window parent, int width, int height, const char* instance, const char* klass,
            const char* title) {
    XSetWindowAttributes attr{};
    attr.background_pixel = BlackPixel(display, DefaultScreen(display));
    // Keeps a window manager from reparenting, moving or resizing a top-level window, so its size
    // and place stay as asked.
    attr.override_redirect = True;
    const Window w = XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attr);
    // With a null class no WM_CLASS is set at all and the instance is ignored. The casts only
    // satisfy XClassHint's non-const fields; XSetClassHint does not write to the strings.
    if (klass) {
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(klass)};
        XSetClassHint(display, w, &hint);
    }
    if (title) XStoreName(display, w, title);
    XMapWindow(display, w);
    return w;
}

}  // namespace

std::string host_name(Host host) {
    switch (host) {
        case Host::XScreenSaver: return "XScreenSaver's saver window";
        case Host::XScreenSaverPreview: return "XScreenSaver's settings preview";
        case Host::Mate: return "MATE's screen saver";
        case Host::XSecureLock: return "xsecurelock";
        case Host::Plain: return "a window without a class";
    }
    return "?";
}

bool is_xscreensaver(Host host) { return host == Host::XScreenSaver || host == Host::XScreenSaverPreview; }

Window make_host_window(Display* display, Host host, int width, int height) {
    const Window root = DefaultRootWindow(display);
    Window w = 0;
    switch (host) {
        case Host::XScreenSaver:
            w = make(display, root, width, height, "xscreensaver", "XScreenSaver", "XScreenSaver");
            break;
        case Host::XScreenSaverPreview: {
            // The dialog is 40 larger each way, so a 400x300 preview sits at 0,0 of a 440x340
            // parent and differs from it in size.
            const Window dialog = make(display, root, width + 40, height + 40, "xscreensaver-settings",
                                       "Xscreensaver-settings", "XScreenSaver: Quindle Settings");
            w = make(display, dialog, width, height, nullptr, nullptr, "XScreenSaver Settings Preview");
            break;
        }
        case Host::Mate: {
            const Window saver = make(display, root, width, height, "mate-screensaver", "Mate-screensaver",
                                      "mate-screensaver");
            w = make(display, saver, width, height, nullptr, nullptr, nullptr);
            break;
        }
        case Host::XSecureLock: {
            const Window saver = make(display, root, width, height, nullptr, nullptr, "saver");
            // The reverse of the case above: here the child has the class and its parent only a
            // title.
            w = make(display, saver, width, height, "saver_multiplex_screen", "xsecurelock", "saver_multiplex_screen");
            break;
        }
        case Host::Plain:
            w = make(display, root, width, height, nullptr, nullptr, nullptr);
            break;
    }
    // Waits until the server has handled the requests, so the id is valid for another client as
    // soon as it is returned. False leaves queued events in place.
    XSync(display, False);
    return w;
}
