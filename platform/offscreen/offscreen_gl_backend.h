// The GL window's offscreen back end: no window on any display, an EGL
// pbuffer with a desktop OpenGL context (Mesa's surfaceless platform where
// EGL offers it, so that it needs neither X11 nor Wayland), whose every
// frame is read back and handed to OffscreenFrames, where a viewer (the
// settings panel's preview) paints it.  The viewer's size is the window's;
// the viewer's seen state, while the window is shown, is the window's.
// Make the window with the frames' size as its frame: a size that differs
// is passed on from the back end's event thread at once, before the
// window's constructor may have finished.
#ifndef QUINDLE_PLATFORM_OFFSCREEN_OFFSCREEN_GL_BACKEND_H
#define QUINDLE_PLATFORM_OFFSCREEN_OFFSCREEN_GL_BACKEND_H

#include "platform/gl/gl_backend.h"

#include <memory>

class OffscreenFrames;

// A back end drawing for `frames` and telling `client`.
std::unique_ptr<GLBackend> make_offscreen_gl_backend(GLBackendClient& client, std::shared_ptr<OffscreenFrames> frames);

#endif
