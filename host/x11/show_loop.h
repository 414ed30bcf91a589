// The host's loop: runs the shows in the target window, one over the
// window or, full screen, one per monitor, giving them their Draw calls
// and handling X events, until the X side, a signal or the application
// ends them.  It sleeps until an X event, an application message (a
// signal's, a GL window's) or the next Draw or layout check is due.
#ifndef QUINDLE_HOST_X11_SHOW_LOOP_H
#define QUINDLE_HOST_X11_SHOW_LOOP_H

#include "host/x11/monitor_shows.h"
#include "platform/gl/gl_options.h"

#include <functional>
#include <string>

class BApplication;
class XTarget;


// One show in the target's window, which it follows in size.
// `signalled` tells whether a signal asked the application to quit.
ShowEnd run_window_show(BApplication& app, XTarget& target, const SaverMaker& make, const GLWindowOptions& gl,
                        const std::function<bool()>& signalled);

// --fullscreen: one show per monitor (see MonitorShows) inside the target's
// full-screen window, following the monitor layout as it changes.
ShowEnd run_monitor_shows(BApplication& app, XTarget& target, const SaverMaker& make, const GLWindowOptions& gl,
                          const std::function<bool()>& signalled);

#endif
