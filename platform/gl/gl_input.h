// The input a GL window's back end delivers to whoever made the window, who
// decides what it means (the host: whether it ends the show).  The back
// ends decide nothing about it.
#ifndef QUINDLE_PLATFORM_GL_GL_INPUT_H
#define QUINDLE_PLATFORM_GL_GL_INPUT_H

#include "platform/kits/defs.h"

enum class GLInputKind {
    Key,     // a key pressed; `keysym` tells which
    Button,  // a pointer button pressed or a wheel turned
    Motion,  // the pointer moved (from where it was when the show began)
    Touch,   // a finger down
    Close,   // the window manager's or compositor's close of a top-level window
    FocusLost,  // the keyboard the window had taken went to another client (a locker)
};

struct GLInput {
    GLInputKind kind;
    // A key's keysym, numbered as X and XKB both number them (0x71 q,
    // 0xff1b Escape); 0 for the other kinds.
    uint32 keysym = 0;
};

#endif
