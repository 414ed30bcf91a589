// Which screen saver handed the show its window, and so where the show's
// speed comes from.  XScreenSaver's settings dialog puts the speed on the
// command line (--rots, left out at the slider's default), so under
// XScreenSaver the command line alone decides; every other host (MATE's
// screen saver, xsecurelock, a user's own --window-id) has no such dialog,
// and the setting stored by --config counts there unless --rots is given.
//
// XScreenSaver is told from the others by what it puts on its windows:
// the daemon's saver window (its $XSCREENSAVER_WINDOW) has the WM_CLASS
// class "XScreenSaver", and the preview in its settings dialog lies inside
// the dialog's window of class "Xscreensaver-settings".  MATE's screen saver
// hands over a child of a "Mate-screensaver" window and xsecurelock a window
// of class "xsecurelock".
#ifndef QUINDLE_HOST_X11_SAVER_HOST_H
#define QUINDLE_HOST_X11_SAVER_HOST_H

#include "host/options.h"
#include "platform/kits/defs.h"

#include <string>
#include <vector>

// A window's WM_CLASS: its instance and class names ("" when it has none).
struct WindowClass {
    std::string instance;
    std::string name;
};

// Whether a window was handed over by XScreenSaver, given the WM_CLASS of
// the window and of each of its ancestors below the root, the window's own
// first.
bool from_xscreensaver(const std::vector<WindowClass>& lineage);

// Where the show's speed comes from: whether the stored settings are read,
// and the "Rots" that replaces whatever they hold (0: none, the stored or
// the module's default counts).
struct SpeedChoice {
    bool read_stored = true;
    int32 rots = 0;
};

// The choice for the --rots option `rots_option` (0 when not given) and a
// window that XScreenSaver did or did not hand over: under XScreenSaver
// --rots, else kRotsDefault (the slider's default, which its dialog leaves
// off the command line), without the stored settings; elsewhere the stored
// settings with --rots, when given, in place of their "Rots".
SpeedChoice choose_speed(int32 rots_option, bool xscreensaver);

// The WM_CLASS of `window` and of each of its ancestors below the root on
// the display $DISPLAY names, the window's own first; empty when the
// display cannot be opened or the window does not exist.  Opens a
// connection of its own for the query and closes it again.
std::vector<WindowClass> window_lineage(unsigned long window);

// Whether the options hand the show a window (--root under
// $XSCREENSAVER_WINDOW, or --window-id) that XScreenSaver handed over.
bool handed_by_xscreensaver(const Options& options);

#endif
