// What a top-level X window of ours tells window managers, task bars and
// launchers: its title (WM_NAME, and _NET_WM_NAME in UTF-8), the process
// and machine it belongs to (_NET_WM_PID with WM_CLIENT_MACHINE, without
// which the pid means nothing), its icon (_NET_WM_ICON), its class
// (WM_CLASS, which the launcher's StartupWMClass names) and where it would
// like to be (WM_NORMAL_HINTS).  Never set on a window we are embedded in.
#ifndef QUINDLE_PLATFORM_X11_X11_WINDOW_PROPERTIES_H
#define QUINDLE_PLATFORM_X11_X11_WINDOW_PROPERTIES_H

#include "platform/gl/window_icon.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

// WM_CLASS of our windows: the instance name and the class.
constexpr const char* kWindowInstanceName = "quindle";
constexpr const char* kWindowClassName = "Quindle";

// Who chose a window's size or its position.
enum class HintSource { Nobody, Program, User };

// Where a top-level window would like to be.
struct WindowPlacement {
    int x = 0, y = 0, width = 1, height = 1;
    HintSource size = HintSource::Program;
    // Nobody: the window manager chooses the place.
    HintSource position = HintSource::Nobody;
    // Which corner of the window x, y put where (NorthEast, SouthWest or
    // SouthEast for a position counted from the right or bottom edge).
    int gravity = NorthWestGravity;
};

// WM_NORMAL_HINTS for `place`: the size as the user's (USSize) or the
// program's (PSize), a position only when someone chose one (USPosition or
// PPosition), and the gravity when it is not the default north-west.
XSizeHints normal_hints(const WindowPlacement& place);

// _NET_WM_ICON's values: every size of `icon`, each its width, its height
// and its pixels, widened to long as Xlib's format 32 wants.
std::vector<long> window_icon_values(const WindowIcon& icon);

// Gives top-level window `w` the title, this process's pid and machine,
// the program's `icon` (none when it is empty), the class and `place`'s
// hints.
void set_top_level_properties(Display* d, Window w, const std::string& title, const WindowPlacement& place,
                              const WindowIcon& icon);

#endif
