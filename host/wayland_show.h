// The show on a Wayland compositor through the GL window's native back end:
// --window as a toplevel of its own, --fullscreen as one show per output
// (each its own screen saver and GL window, all in this process), following
// the outputs as they come and go.  No X connection is opened.
#ifndef QUINDLE_HOST_WAYLAND_SHOW_H
#define QUINDLE_HOST_WAYLAND_SHOW_H

#include "host/module_loader.h"
#include "host/options.h"
#include "platform/gl_options.h"
#include "platform/looper.h"
#include "platform/message.h"

#include <functional>
#include <string>

// True when the show goes to the compositor natively: --window or
// --fullscreen, `wayland_display` ($WAYLAND_DISPLAY) set and not empty,
// --x11 not given, and the back end built in.
bool wayland_show_wanted(const Options& options, const char* wayland_display);

// Runs the show until a key, button, pointer motion or touch (full screen),
// q, Escape or the compositor's close (window), a signal (`signalled`
// tells) or a fault ends it.  Each screen saver is made by the module's
// factory from `settings`; GL windows get `gl_options` and the back end's
// choice.  Returns the exit status, with *error set to the one line a
// fault needs (left empty otherwise).
int run_wayland_show(BApplication& app, const LoadedModule& module, const BMessage& settings,
                     const Options& options, const GLWindowOptions& gl_options,
                     const std::function<bool()>& signalled, std::string* error);

#endif
