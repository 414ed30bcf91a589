// GL window: a window with one OpenGL context, on a display back end
// (platform/gl/gl_backend.h): X11 with GLX (platform/x11/x11_window.h) or,
// when its options ask for it, Wayland with EGL
// (platform/wayland/wl_gl_backend.h).  What the window does is the same on
// both; the back ends say how.
//
// The context is handed between threads: the render thread holds it while
// it draws and yields it once per frame, and gives it up while it sleeps
// (the window unseen, the show's pause), which is when another thread (the
// back end's event thread, for FrameResized) can take it.
//
// The back end's event thread reads the window's events: a size change
// calls FrameResized with the new Bounds()' width and height, the window
// manager's or compositor's close calls QuitRequested.  It sleeps until an
// event comes, except where the window system sends none for something that
// matters (X11: see platform/x11/x11_window.h).
//
// The window tells whether it can be seen (mapped, not wholly covered, its
// monitor not switched off) and when its picture was damaged (exposed or
// resized), and lets a render loop sleep on both (CurrentView,
// WaitForView).
//
// The window covers its frame in black; GL draws on a part of it, the whole
// window unless SetDrawableFrame limits it to a part, where the window
// system paints the rest black and GL has fewer pixels to fill (X11: a
// child window; Wayland: a subsurface).
#ifndef QUINDLE_PLATFORM_GLWINDOW_H
#define QUINDLE_PLATFORM_GLWINDOW_H

#include "platform/kits/defs.h"
#include "platform/gl/gl_options.h"
#include "platform/gl/visibility.h"
#include "platform/kits/window.h"

#include <functional>
#include <string>

class BDirectGLWindow : public BWindow {
public:
    // Connects to the display (X11: $DISPLAY; Wayland: $WAYLAND_DISPLAY, when
    // options.wayland) and makes a hidden window over `frame` (screen
    // coordinates, or the parent's when options.parent_xid embeds it in an X
    // window; inclusive right and bottom), titled `title`, shown as
    // `options` say.  When the parent or the window is destroyed, or the
    // connection breaks, the window posts B_QUIT_REQUESTED to be_app and
    // stops touching the display; the render loop goes on harmlessly until
    // it is ended.
    BDirectGLWindow(BRect frame, const char* title, int32 look, int32 feel, uint32 flags,
                    uint32 workspace = B_CURRENT_WORKSPACE, const GLWindowOptions& options = GLWindowOptions());
    // Ends the event thread, destroys the context and the window (never a
    // parent) and closes the connections.  The context must not be current
    // on another thread any more.
    ~BDirectGLWindow() override;

    // Creates the window's context: RGBA, double-buffered, with a depth
    // buffer.  preferred != 0 asks for 8 bits a channel and a 24-bit depth
    // buffer on a direct context; 0 takes the plainest such configuration
    // and an indirect context if need be.  B_OK, or B_ERROR when there is
    // no display, the display offers no OpenGL (GLX, or EGL with desktop
    // OpenGL) or no configuration fits.
    status_t InitializeGL(uint32 preferred, uint32 options, uint32 buffers, uint32 stencil,
                          uint32 accum);

    // Makes the context current on the calling thread, waiting while
    // another thread holds it.
    void MakeCurrent();
    // Lets a thread waiting in MakeCurrent have the context, and returns
    // with it current again; does nothing when nobody waits.
    void YieldCurrent();
    // Gives the context up.
    void ReleaseCurrent();
    // Shows the frame (X11: in step with the display's refresh where GLX
    // swap control is offered; Wayland: on the compositor's frame
    // callbacks), then paces the caller to FramePeriod() between
    // frames; a loop around it never spins.
    void SwapBuffers();
    // From any thread: a pacing wait in SwapBuffers ends at once, and later
    // swaps wait no more (the window is ending); so do waits on the view
    // (WaitForView), whose view says `stopped` from then on.
    void StopPacing();
    // True when the calling thread holds the context.
    bool HoldsContext() const;
    // How many frames ago the back buffer that the next frame is drawn on
    // was drawn: 1 for the last frame shown, 0 when its content is unknown.
    // The caller holds the context.
    int BufferAge();

    // The window's view (platform/gl/visibility.h): seen, damaged so far,
    // stopped.  Seen means mapped, not wholly covered by other windows,
    // on a monitor that DPMS has not switched off (standby, suspend or off),
    // and not lost; a damage is an exposure or a size change (counted once
    // FrameResized has returned).  Any thread.
    using View = Visibility;
    View CurrentView() const;
    bool IsSeen() const { return CurrentView().seen; }
    // Sleeps until the view differs from `known` or system_time() reaches
    // `deadline` (0: no deadline), and returns the view then.  Any thread; a
    // render thread gives the context up first, so that FrameResized (on
    // the event thread) can take it meanwhile.
    View WaitForView(const View& known, bigtime_t deadline = 0) const;
    // For tests: `level` (a PowerLevel) stands in for the display's power
    // state (X11: DPMS), as if the server had the extension and it were
    // enabled.  The
    // window asks it where it would ask the server: when it becomes visible
    // and about once a second while it can be seen or while the monitor is
    // off.  Any thread.
    void SetPowerLevelSource(std::function<int()> level);
    // Microseconds between two shown frames: 1/30 s on a software renderer
    // (judged by GL_RENDERER), 1/60 s on a GPU, or the frame delay when that
    // is longer.  Known once the context has been made current.
    bigtime_t FramePeriod() const;
    // The overlay's lines ("FPS: 30.0", "Load: 12.3%"), joined by a newline;
    // empty before its first figures (about a second after the first frame)
    // or when it is off.
    std::string OverlayText() const;

    void Show() override;
    void Hide() override;
    // Returns when the display server has carried out every request of the
    // window.
    void Sync() override;
    // (0, 0, width - 1, height - 1); safe from any thread.
    BRect Bounds() const override;
    BRect Frame() const override;
    // Destroys the window through its destructor.  Called with the lock held
    // (Lock()), from any thread.
    void Quit() override;
    // The window manager's close: the default grants it, and a granted
    // close hides the window (its owner quits it).
    bool QuitRequested() override;

    // The window system's id of the window (X11: the X window), 0 when it
    // has none.
    unsigned long NativeWindowId() const;
    // True once the window or the parent was destroyed or the connection to
    // the display broke (a quit request has then been posted to be_app).
    bool IsDisconnected() const;
    // Limits the GL drawable to `frame` (window coordinates, inclusive),
    // clamped to the window; the rest of the window shows black, painted by
    // the window system.  Returns the rectangle the drawable now covers, where
    // GL's pixel (0, 0) is its bottom-left corner.  The drawable covers the
    // whole window until the first call and when the window resizes keeps
    // its rectangle (clamped) until the next.  Any thread.
    BRect SetDrawableFrame(BRect frame);
    // Frames shown by SwapBuffers so far.
    uint64 SwapCount() const;

private:
    struct Impl;
    Impl* impl_;
    friend struct Impl;
};

#endif
