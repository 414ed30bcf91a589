// Which input ends a show: the one rule for every back end.  The X11 host
// reads the input from its target window's events, the Wayland back end
// delivers its windows' input here; both end the show when this says so.
#ifndef QUINDLE_HOST_SHOW_INPUT_H
#define QUINDLE_HOST_SHOW_INPUT_H

#include "platform/gl/gl_input.h"

// True when `input` ends the show: on the whole screen (`fullscreen`) any
// key, button, pointer motion or touch, and the loss of the keyboard it
// had taken; in a window q, Q or Escape; and always a close of the show's
// own top-level window.
bool input_ends_show(const GLInput& input, bool fullscreen);

#endif
