// Test support: events a test sends to a window as a user or a window
// manager would.
#ifndef QUINDLE_TESTS_X_EVENTS_H
#define QUINDLE_TESTS_X_EVENTS_H

#include <X11/Xlib.h>

// Sends window w the window manager's close request (WM_DELETE_WINDOW) and
// waits until the X server has it.
void send_wm_delete(Display* d, Window w);

#endif
