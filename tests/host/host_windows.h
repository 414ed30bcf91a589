// Test support: windows dressed as each screen saver hands one to a hack,
// with the WM_CLASS and nesting each was seen to use (XScreenSaver 6.06,
// mate-screensaver 1.26, xsecurelock 1.5).
#ifndef QUINDLE_TESTS_HOST_HOST_WINDOWS_H
#define QUINDLE_TESTS_HOST_HOST_WINDOWS_H

#include <X11/Xlib.h>
#include <string>

enum class Host {
    XScreenSaver,         // the daemon's saver window, a top-level of class "XScreenSaver"
    XScreenSaverPreview,  // the preview, a child of the settings dialog ("Xscreensaver-settings")
    Mate,                 // a child without a class of a "Mate-screensaver" window
    XSecureLock,          // a child of class "xsecurelock" of a window without one
    Plain,                // a top-level without a class (a user's own --window-id)
};

// Every host, for tables of cases.
constexpr Host kHosts[] = {Host::XScreenSaver, Host::XScreenSaverPreview, Host::Mate, Host::XSecureLock,
                           Host::Plain};

// The host's name, for the messages of failing checks.
std::string host_name(Host host);

// Whether the host is XScreenSaver (its daemon or its settings dialog).
bool is_xscreensaver(Host host);

// Makes and maps, on `display`, the window `host` would hand over, of
// width x height in black, and returns it; its parents (if any) last as
// long as the connection.
Window make_host_window(Display* display, Host host, int width, int height);

#endif
