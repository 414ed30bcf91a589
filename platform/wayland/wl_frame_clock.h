// The compositor's frame callbacks for one surface, on a queue of their
// own: the drawing thread waits for them (reading the socket itself, beside
// the window's event thread) without ever spinning, so that a surface the
// compositor does not show (a hidden workspace, a covered or switched-off
// output) draws nothing and costs nothing.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_FRAME_CLOCK_H
#define QUINDLE_PLATFORM_WAYLAND_WL_FRAME_CLOCK_H

#include "platform/posix/wake_pipe.h"

#include <atomic>

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_surface;

class WlFrameClock {
public:
    // How a wait ended.
    enum class Wait {
        Frame,        // the compositor wants the next frame
        Interrupted,  // interrupt() was called
        Stopped,      // stop() was called
        Failed,       // the connection failed
    };

    WlFrameClock(wl_display* display, wl_surface* surface);
    // Drops a callback still asked for and the queue.
    ~WlFrameClock();
    WlFrameClock(const WlFrameClock&) = delete;
    WlFrameClock& operator=(const WlFrameClock&) = delete;

    // Asks for a callback with the surface's next commit (call before the
    // commit that shows a frame); nothing when one is asked for already.
    void request();
    // True while a callback is asked for and has not come.
    bool pending() const { return callback_ != nullptr; }
    // Waits until the callback asked for has come (at once when none is
    // asked for), or interrupt() or stop() is called, or the connection
    // fails.  The drawing thread only.
    Wait wait();
    // From any thread: ends the current or next wait with Interrupted.
    void interrupt();
    // From any thread: ends this and every later wait with Stopped.
    void stop();

private:
    static void on_done(void* data, wl_callback* callback, uint32_t time);

    wl_display* display_;
    wl_event_queue* queue_ = nullptr;
    wl_surface* wrapper_ = nullptr;  // the surface, its new objects on queue_
    wl_callback* callback_ = nullptr;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopped_{false};
    WakePipe wake_;
};

#endif
