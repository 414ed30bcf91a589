// The GL window's native Wayland back end: a connection of the window's own
// to $WAYLAND_DISPLAY's compositor with its event thread, the window's
// surfaces (WlWindowSurfaces), an EGL context with desktop OpenGL on the
// drawable, and frame callbacks that keep a window the compositor does not
// show from drawing at all.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_GL_BACKEND_H
#define QUINDLE_PLATFORM_WAYLAND_WL_GL_BACKEND_H

#include "platform/gl/gl_backend.h"

#include <memory>

std::unique_ptr<GLBackend> make_wayland_gl_backend(GLBackendClient& client);

#endif
