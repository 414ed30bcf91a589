// Inside the GL window: what a display back end (platform/x11/: Xlib and
// GLX; platform/wayland/: wayland-client and EGL) provides to
// BDirectGLWindow, and what it tells the window back.  The
// window keeps what every back end shares: the context hand-over between
// threads, the frame pacing, the overlay's figures, its frame and the
// quit request on a loss.  A back end keeps its window, its event thread,
// its context and the drawing of the overlay.
#ifndef QUINDLE_PLATFORM_GL_GL_BACKEND_H
#define QUINDLE_PLATFORM_GL_GL_BACKEND_H

#include "platform/kits/defs.h"
#include "platform/gl/gl_options.h"

#include <functional>
#include <memory>
#include <string>

// What a back end tells its window.  Each call comes from the back end's
// event thread unless it says otherwise.
class GLBackendClient {
public:
    // The window's size changed to width x height pixels (the drawable
    // already follows it).
    virtual void BackendResized(int width, int height) = 0;
    // The window manager (or compositor) asks to close the window.
    virtual void BackendCloseRequested() = 0;
    // The window, its parent or the display connection has gone, from any
    // thread, maybe more than once.  The back end draws and asks nothing
    // any more.
    virtual void BackendLost() = 0;
    // The window can (or cannot) be seen now: mapped, not wholly covered,
    // its monitor switched on.  The back end learns it from its events
    // (and cheap checks while it draws), never by waking on a timer while
    // nothing is drawn.
    virtual void BackendSeen(bool seen) = 0;
    // The drawable's picture was damaged (exposed) and must be drawn again.
    virtual void BackendDamaged() = 0;
    // The event thread has ended after StopEventsFromEventThread; the
    // window may now delete itself (and with it the back end): the event
    // thread touches neither after this returns.
    virtual void BackendEventThreadDone() = 0;

protected:
    ~GLBackendClient() = default;
};

class GLBackend {
public:
    virtual ~GLBackend() = default;

    // Opens the display and makes the hidden window over `frame` (as
    // BDirectGLWindow's constructor says), then starts the event thread.
    // False when it could not (said on standard error; a lost parent is
    // also reported through BackendLost).
    virtual bool Open(BRect frame, const char* title, const GLWindowOptions& options) = 0;
    // Creates the context (GLWindow's InitializeGL) with `samples` samples
    // a pixel, or the most the driver offers below that (0: none), in place
    // of one made before; B_OK or B_ERROR.  No thread may hold the context.
    virtual status_t CreateContext(bool preferred, int samples) = 0;
    // Whether a context exists.
    virtual bool HasContext() const = 0;
    // The renderer's name as GL_RENDERER gives it, told without binding the
    // context to the window (which must not happen before the drawing
    // thread's first bind); "" when the driver cannot say.  Called where
    // CreateContext is, after it.
    virtual std::string RendererName() = 0;
    // Makes the context current on the calling thread on the window's
    // drawable; false (and left unbound) when there is no context or the
    // window has been lost.  The caller holds the hand-over.
    virtual bool Bind() = 0;
    // Leaves the calling thread without the context.
    virtual void Unbind() = 0;
    // Shows the frame drawn; false when nothing could be shown (no context,
    // the window lost: then it unbinds the context for good).  The caller
    // holds the hand-over.
    virtual bool SwapBuffers() = 0;
    // How many swaps ago the back buffer that the next frame is drawn on
    // was last drawn: 1 when it holds the frame shown last, n when the one
    // n swaps ago, 0 when its content is unknown (new, resized, or the
    // driver does not say).  The caller holds the hand-over.
    virtual int BufferAge() { return 0; }

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Returns when the display has carried out every request of the window.
    virtual void Sync() = 0;
    // Limits the drawable to `frame` (window coordinates, inclusive),
    // clamped by clamp_drawable; returns the rectangle it now covers.
    virtual BRect SetDrawableFrame(BRect frame) = 0;

    // Whether the overlay is shown (asked for and possible).
    virtual bool OverlayOn() const = 0;
    // Shows the overlay's two lines from now on; any thread.
    virtual void ShowOverlay(const std::string& first, const std::string& second) = 0;

    // The native window's id (X11: the X window; Wayland: none), 0 when
    // there is none.
    virtual unsigned long NativeWindowId() const = 0;
    // True once the window, its parent or the connection has gone.
    virtual bool Lost() const = 0;

    // For tests: `level` stands in for the display server's DPMS state
    // (a PowerLevel, DPMS enabled), asked where the server's would be.  A
    // back end without such a state ignores it.
    virtual void SetPowerLevelSource(std::function<int()> level) { (void)level; }

    // Ends the event thread and waits for it; not from the event thread.
    virtual void StopEvents() = 0;
    // From the event thread: it ends after the event it handles and then
    // calls BackendEventThreadDone.
    virtual void StopEventsFromEventThread() = 0;
    virtual bool OnEventThread() const = 0;
};

// The back end that `options` asks for (Wayland when options.wayland and it
// is built in, else X11), telling `client`.  Defined by the platform library
// (platform/backend_choice.cpp), the one place that knows every back end.
std::unique_ptr<GLBackend> make_gl_backend(GLBackendClient& client, const GLWindowOptions& options);

// The drawable's rectangle in a width x height window: `limit` clamped to
// the window (at least one pixel), or the whole window when `limited` is
// false.  Window coordinates, inclusive.
BRect clamp_drawable(bool limited, BRect limit, int width, int height);

#endif
