// The show on a Wayland compositor through the GL window's native back end:
// --window as a toplevel of its own, --fullscreen as one show per output
// (each its own screen saver and GL window, all in this process), following
// the outputs as they come and go.  No X connection is opened.
#ifndef QUINDLE_HOST_WAYLAND_WAYLAND_SHOW_H
#define QUINDLE_HOST_WAYLAND_WAYLAND_SHOW_H

#include "host/options.h"
#include "host/show.h"
#include "platform/gl/gl_options.h"

#include <functional>

class BApplication;

// True when the show goes to the compositor natively: --window or
// --fullscreen, `wayland_display` ($WAYLAND_DISPLAY) set and not empty,
// --x11 not given, and the back end built in.
bool wayland_show_wanted(const Options& options, const char* wayland_display);

// Runs the show until a key, button, pointer motion or touch (full screen),
// q, Escape or the compositor's close (window), a signal (`signalled`
// tells) or a fault ends it.  Each show's module object comes from `make`;
// GL windows get `gl` and the back end's choice.  Returns the exit status
// and the one line a fault needs.
ShowEnd run_wayland_show(BApplication& app, const SaverMaker& make, const Options& options, const GLWindowOptions& gl,
                         const std::function<bool()>& signalled);

#endif
