// The GL window's X11 back end: Xlib for the window, GLX for the context
// (see platform/x11/x11_window.h).
#ifndef QUINDLE_PLATFORM_X11_GL_BACKEND_H
#define QUINDLE_PLATFORM_X11_GL_BACKEND_H

#include "platform/gl/gl_backend.h"

#include <memory>

std::unique_ptr<GLBackend> make_x11_gl_backend(GLBackendClient& client);

#endif
