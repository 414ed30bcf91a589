// The X side of the host: the X connection, the window the show goes into
// (our own managed or full-screen window, or a given one), its input and
// size changes, and the process-wide Xlib error handlers.
#ifndef QUINDLE_HOST_X11_X_TARGET_H
#define QUINDLE_HOST_X11_X_TARGET_H

#include "host/options.h"
#include "platform/gl/window_fit.h"

#include <string>

typedef struct _XDisplay Display;

// Why the X side ends the show.
enum class XEnd {
    Running,     // keep going
    Closed,      // our window was closed by the window manager
    Input,       // input that ends the show (see input_ends_show)
    TargetGone,  // the window we draw into was destroyed
};

// Installs the process-wide Xlib handlers: protocol errors are recorded
// (for XTarget's checks) and otherwise ignored, so a window that goes away
// under a running show cannot end the process; a broken connection ends
// the process at once with status 1 and one line on standard error.
void install_x_error_handlers();

// The line that says the X display cannot be opened, naming it as
// $DISPLAY has it and where the name came from (--display, which the
// program puts in $DISPLAY, or $DISPLAY itself).
std::string display_failure(const Options& options);

// Whether the X display $DISPLAY names can be opened (a connection opened
// and closed again); false with *error set to display_failure's line, or
// to the line for a server that did not answer within 5 s.  For
// --config, whose panel opens the display itself.
bool can_open_display(const Options& options, std::string* error);

class XTarget {
public:
    XTarget() = default;
    // Destroys our own window (never a given one) and closes the display.
    ~XTarget();
    XTarget(const XTarget&) = delete;
    XTarget& operator=(const XTarget&) = delete;

    // Opens $DISPLAY and finds or makes the window for `options`.  On
    // failure sets *error to one line and *status to the exit status:
    // 1 when there is no display (or its server does not answer within
    // 5 s), 2 for a window id that names no window.
    bool open(const Options& options, std::string* error, int* status);

    // The X window the show draws into.
    unsigned long window() const { return window_; }
    // Its size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& display_name() const { return display_name_; }
    // True when the display offers GLX.
    bool has_glx() const;

    // Handles every pending event; returns why the show should end, if it
    // should.  *resized is set when the window's size changed.
    XEnd poll(bool* resized);

    // The host's connection (for the shows and their windows).
    Display* display() const { return display_; }
    // Its file descriptor, readable when events arrive.
    int connection_fd() const;
    // Full screen: asks for the server's monitor layout changes, which
    // poll then notes for take_layout_change.
    void watch_layout();
    // True once after poll saw a layout change.
    bool take_layout_change();
    // Full screen: gives our window the screen's current size.
    void fit_screen();

private:
    // Makes, maps and (full screen) focuses our own window, of `geometry`
    // (when given) in the windowed mode.
    bool make_window(bool fullscreen, const Geometry* geometry);
    // Takes the keyboard focus for the full-screen window.
    void take_input();
    // The --window size where --geometry gives none: one that fits the
    // monitor under the pointer (else the first).
    WindowSize fitting_size();

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    bool own_window_ = false;
    bool fullscreen_ = false;
    int width_ = 0, height_ = 0;
    int pointer_x_ = -1, pointer_y_ = -1;  // where the pointer was when the show began
    unsigned long delete_atom_ = 0, protocols_atom_ = 0;
    int layout_event_base_ = -1;  // RandR's, once watched
    bool layout_changed_ = false;
    std::string display_name_;
};

#endif
