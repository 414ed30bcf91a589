// The GL window's X11 back end: the X window (covering the frame in black,
// with the GL drawable and the overlay as child windows), embedding in a
// parent X window, the event thread that reads the window's events, and
// the GLX context drawn with on it.
//
// Seen or not: the drawable is seen while it is viewable (a VisibilityNotify
// says so; an UnmapNotify of the window or of the parent it is embedded in
// says it is not), not wholly obscured (VisibilityNotify), and its monitor
// is on (the DPMS extension, where the server has it and it is enabled).
// The event thread waits on the connection and a wake-up pipe only; while
// the drawable is viewable and not obscured (it draws, or DPMS has switched
// the monitor off) it also looks once a second whether it is still viewable
// (a window manager may unmap a frame around it without telling it) and
// what DPMS says, since neither sends an event here.  Covered or unmapped,
// it never wakes until an event comes.
//
// Threads and X connections: we do not rely on XInitThreads.  Each window
// opens two connections of its own, and each is used by one thread at a
// time:
//   - `ctl` carries the window's requests (create, map, unmap, resize,
//     sync, destroy, the overlay's text) and its events.  The event thread
//     reads it; Show, Hide, Sync, SetDrawableFrame, ShowOverlay and the
//     constructor and destructor use it from other threads.  Every use
//     holds `x_mutex`.
//   - `gl` carries GLX: the context, MakeCurrent and SwapBuffers.  Only the
//     thread that holds the context (see ContextHandover) touches it, so
//     the hand-over of the context serialises it.
// The host's own connection is its own.  We install no process-wide Xlib
// error handler: requests that may meet a vanished window (the parent's
// existence check, creating and destroying our window, selecting the
// parent's events) go through XCB as checked requests, whose errors come
// back here instead of reaching the process's handler; a broken connection
// is caught per connection with XSetIOErrorExitHandler.
#ifndef QUINDLE_PLATFORM_X11_X11_WINDOW_H
#define QUINDLE_PLATFORM_X11_X11_WINDOW_H

#include "platform/gl/gl_backend.h"
#include "platform/x11/glx_context.h"
#include "platform/posix/wake_pipe.h"
#include "platform/x11/x11_overlay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class X11Window : public GLBackend {
public:
    explicit X11Window(GLBackendClient& client);
    // Ends the event thread, destroys the context and the X window (never a
    // parent) and closes the connections.
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool Open(BRect frame, const char* title, const GLWindowOptions& options) override;
    status_t CreateContext(bool preferred, int samples) override;
    bool HasContext() const override { return context_.Exists(); }
    std::string RendererName() override;
    bool Bind() override;
    void Unbind() override;
    bool SwapBuffers() override;
    int BufferAge() override;
    void Show() override;
    void Hide() override;
    void Sync() override;
    BRect SetDrawableFrame(BRect frame) override;
    bool OverlayOn() const override { return overlay_on_.load(); }
    void ShowOverlay(const std::string& first, const std::string& second) override;
    unsigned long NativeWindowId() const override;
    bool Lost() const override { return window_gone_.load() || conn_dead_.load(); }
    void StopEvents() override;
    void StopEventsFromEventThread() override;
    bool OnEventThread() const override { return events_.get_id() == std::this_thread::get_id(); }
    void SetPowerLevelSource(std::function<int()> level) override;

private:
    // Called by Xlib when a connection breaks: remember and report the loss;
    // returning keeps the process alive.
    static void on_io_exit(Display* d, void* self);
    // Opens one connection with the broken-connection hook; null on failure.
    Display* open_connection();
    // The screen the window is made on: its parent's when embedded, else
    // the display's default screen.
    int screen() const { return screen_ >= 0 ? screen_ : DefaultScreen(ctl_); }
    // True while the X window can still be drawn on and asked for things.
    bool usable() const { return win_ != 0 && !window_gone_.load() && !conn_dead_.load(); }
    // Marks the window gone and reports it.
    void lose_window();
    // Wakes the event thread from its wait on the connection.
    void wake_events();

    // Creates the X window on ctl (x_mutex held) with the given visual and
    // depth (0: the parent's) over `frame`; false when the parent has gone.
    bool create_window(VisualID vis, int depth, BRect frame);
    // Creates the GL drawable (showing the window's black through it until
    // GL draws) and, with the overlay on, the overlay above it, as mapped
    // children of win with its visual; x_mutex held.
    void create_children(Visual* xvis, int depth, int width, int height);
    // Moves the children to their places in a window of this size; x_mutex
    // held.
    void place_children(int width, int height);
    // Destroys our X window (never the parent) on ctl, x_mutex held.
    void destroy_window();

    // Applies a new window size (event thread): updates the frame, moves
    // the children and tells the client, when the size really changed.
    void size_changed(int width, int height);
    // Handles one event on the event thread, without x_mutex.
    void dispatch(const XEvent& ev);
    // The event thread: reads ctl until asked to stop or the connection dies.
    void event_loop();

    // Whether the event thread looks at viewability and DPMS on a timer:
    // while the drawable is viewable and not obscured.  Event thread.
    bool checking() const { return viewable_ && !obscured_; }
    // True when the monitor shows nothing by DPMS (the test's source, else
    // the server's state where it has the extension); event thread.
    bool power_hides();
    // The timed look (event thread): still viewable (x_mutex taken for it),
    // monitor on; tells the client when that changed.
    void check_view();
    // Tells the client whether the drawable is seen, when that changed
    // since it was last told (event thread).
    void report_seen();

    GLBackendClient& client_;

    // --- X (ctl guarded by x_mutex_; gl by the context hand-over) ---
    mutable std::mutex x_mutex_;
    Display* ctl_ = nullptr;
    Display* gl_ = nullptr;
    Window win_ = 0;     // covers the frame; black where GL does not draw
    Window glwin_ = 0;   // child of win: the GL drawable
    Window parent_ = 0;  // 0 for a managed top-level window
    bool embedded_ = false;
    int screen_ = -1;  // the parent's screen (embedded); -1: the default one
    bool mapped_ = false;
    VisualID visual_ = 0;
    Colormap colormap_ = 0;
    Atom wm_protocols_ = 0, wm_delete_ = 0;
    std::string title_;
    // The window's frame (x_mutex): its position as given, its size as the
    // server last said.
    BRect frame_;
    // The GL drawable's part of the window (x_mutex): all of it unless
    // SetDrawableFrame limited it.
    bool drawable_limited_ = false;
    BRect drawable_;

    // --- losses ---
    std::atomic<bool> window_gone_{false};
    // Counts the GL drawable's moves and resizes; the count at the last
    // swap (context holder only).
    std::atomic<uint32> drawable_changes_{0};
    uint32 swapped_changes_ = 0;
    std::atomic<bool> conn_dead_{false};

    // --- the context (holder thread only) ---
    GlxContext context_;
    bool unbound_after_loss_ = false;

    // --- the frame-rate overlay (x_mutex) ---
    std::atomic<bool> overlay_on_{false};
    bool keep_back_ = false;  // GLWindowOptions::keep_back_buffer, set by Open
    X11Overlay overlay_;

    // A top-level window's icon, the maker's (set before the window is made).
    WindowIcon icon_;
    // Who hears the window manager's close (set before the event thread
    // starts; null: the close asks to quit).
    std::function<void(const GLInput&)> close_listener_;

    // --- seen or not (event thread) ---
    bool viewable_ = false;   // a VisibilityNotify since the last unmap
    bool obscured_ = false;   // the last VisibilityNotify said fully obscured
    bool power_off_ = false;  // DPMS: standby, suspend or off
    bool reported_seen_ = false;
    bigtime_t next_check_ = 0;  // when check_view is due while checking()
    bool has_dpms_ = false;     // the server has DPMS (set before the thread starts)
    std::mutex power_mutex_;
    std::function<int()> power_source_;  // tests' stand-in for the server's DPMS

    // --- the event thread ---
    std::thread events_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_hook_{false};
    WakePipe wake_;
};

#endif
