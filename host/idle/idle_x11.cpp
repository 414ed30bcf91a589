#include "host/idle/idle_x11.h"

#include "platform/kits/translation.h"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>
#include <cstdlib>
#include <glib-unix.h>
#include <glib.h>

namespace {

// Whether the last request of `display` failed, with the error handler
// catching it meanwhile (the default one would end the process).
int g_x_error = 0;
int catch_x_error(Display*, XErrorEvent* e) {
    g_x_error = e->error_code;
    return 0;
}

}  // namespace

X11Idle::X11Idle(std::string* error) {
    const char* name = std::getenv("DISPLAY");
    display_name_ = name ? name : "";
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        *error = with_values(_("cannot open the X display \"{1}\""), {display_name_});
        return;
    }
    int major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(display_, &event_base_, &error_base_) ||
        !XScreenSaverQueryVersion(display_, &major, &minor)) {
        *error = with_values(_("the X server of display \"{1}\" has no MIT-SCREEN-SAVER extension: it cannot tell "
                               "when the user is idle"),
                             {display_name_});
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

X11Idle::~X11Idle() {
    if (!display_) return;
    if (watch_) g_source_remove(watch_);
    const Window root = DefaultRootWindow(display_);
    if (suspended_) XScreenSaverSuspend(display_, False);
    if (attributes_set_) XScreenSaverUnsetAttributes(display_, root);
    if (settings_saved_) XSetScreenSaver(display_, saved_timeout_, saved_interval_, saved_blanking_, saved_exposures_);
    XCloseDisplay(display_);
}

std::string X11Idle::other_saver() const {
    const Atom version = XInternAtom(display_, "_SCREENSAVER_VERSION", True);
    if (version == None) return "";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display_, DefaultRootWindow(display_), version, 0, 64, False,
                                       AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return got == Success && type != None ? "XScreenSaver" : "";
}

void X11Idle::set_timeout(unsigned delay_ms) {
    const int seconds = int((delay_ms + 999) / 1000);
    // No cycling, and the server's own blanking never: it maps our window.
    XSetScreenSaver(display_, seconds < 1 ? 1 : seconds, 0, DontPreferBlanking, AllowExposures);
    XFlush(display_);
}

bool X11Idle::start(unsigned delay_ms, const IdleEvents& events, std::string* error) {
    events_ = events;
    const Window root = DefaultRootWindow(display_);
    XGetScreenSaver(display_, &saved_timeout_, &saved_interval_, &saved_blanking_, &saved_exposures_);
    settings_saved_ = true;
    // An input-only window: the server maps it over everything when its
    // timer fires, where it shows nothing; the show's own windows, mapped
    // after it, are above it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XSync(display_, False);
    g_x_error = 0;
    auto* previous = XSetErrorHandler(catch_x_error);
    XScreenSaverSetAttributes(display_, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect,
                              &attributes);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (g_x_error != 0) {
        *error = with_values(_("another screen saver already drives the X server of display \"{1}\""), {display_name_});
        return false;
    }
    attributes_set_ = true;
    XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
    set_timeout(delay_ms);
    // Xlib's own handler would end the process at once, printing its own
    // line: this one returns, so that the exit handler below runs.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        display_,
        [](Display*, void* data) {
            auto* self = static_cast<X11Idle*>(data);
            // The connection is gone: nothing of it may be used again.
            self->display_ = nullptr;
            self->events_.lost(with_values(_("lost the X server of display \"{1}\""), {self->display_name_}));
            std::_Exit(1);  // lost() does not return
        },
        this);
    watch_ = g_unix_fd_add(
        ConnectionNumber(display_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<X11Idle*>(data)->read_events();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void X11Idle::read_events() {
    // Reading what the connection has; on a lost connection the exit
    // handler above runs.
    XEventsQueued(display_, QueuedAfterReading);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != event_base_ + ScreenSaverNotify) continue;
        const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
        const bool on = notify.state == ScreenSaverOn || notify.state == ScreenSaverCycle;
        if (on == saver_on_) continue;
        saver_on_ = on;
        if (on) events_.idle();
        else events_.active();
    }
}

void X11Idle::restart(unsigned delay_ms) {
    // The server counts from the last input, and its saver may be on: a
    // reset ends it and counts from now, as input would.
    XForceScreenSaver(display_, ScreenSaverReset);
    set_timeout(delay_ms);
}

bool X11Idle::set_inhibited(bool inhibited) {
    if (inhibited != suspended_) {
        XScreenSaverSuspend(display_, inhibited ? True : False);
        XFlush(display_);
        suspended_ = inhibited;
    }
    return true;
}
