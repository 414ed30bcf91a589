// A client's connection to the Wayland compositor: the display, the globals
// the GL window uses, the outputs with their names and places in the
// compositor's layout, and (when asked for) the seat's input.
//
// Threads: one thread at a time dispatches the default queue (a window's
// event thread, or the host's loop); other threads may read the socket for
// queues of their own (WlFrameClock) at the same time, as libwayland allows.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_CONNECTION_H
#define QUINDLE_PLATFORM_WAYLAND_WL_CONNECTION_H

#include "platform/kits/defs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_shm;
struct wl_subcompositor;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zxdg_decoration_manager_v1;

// An output as the layout has it.
struct WlOutputInfo {
    uint32 global = 0;  // the registry's name for it
    std::string name;   // "HEADLESS-1", "DP-2"; "output-<global>" when it has none
    // The output's part of the compositor's layout in logical pixels:
    // xdg-output's, else the wl_output's position and current mode (which
    // headless compositors place at 0,0 each).
    int x = 0, y = 0, width = 0, height = 0;
};

// One input event that can end a show.
enum class WlInputKind {
    Key,     // a key pressed; `keysym` tells which
    Button,  // a pointer button pressed or a wheel turned
    Motion,  // the pointer moved over one of our surfaces
    Touch,   // a finger down
    KeyboardLeft,  // the keyboard's focus left the surface that had it
};
struct WlInput {
    WlInputKind kind;
    uint32 keysym = 0;  // XKB keysym of a key (XKB_KEY_q, XKB_KEY_Escape, ...)
};

class WlConnection {
public:
    // Called on the dispatching thread.
    struct Handlers {
        std::function<void(const WlInput&)> input;  // null: no seat is bound
        std::function<void()> outputs_changed;      // an output came, went or moved
    };

    explicit WlConnection(Handlers handlers = Handlers());
    // Destroys every object and disconnects.
    ~WlConnection();
    WlConnection(const WlConnection&) = delete;
    WlConnection& operator=(const WlConnection&) = delete;

    // Connects to the compositor that $WAYLAND_DISPLAY names and waits
    // (two round trips, 5 s at most) until the globals and the outputs'
    // first descriptions are known.  False with *error set to one line
    // (with why the socket refused, or that the compositor did not answer
    // in time) when there is no compositor to talk to or it lacks
    // wl_compositor, wl_subcompositor, wl_shm or xdg_wm_base.
    bool open(std::string* error);

    wl_display* display() const;
    // The display's name ($WAYLAND_DISPLAY, or "wayland-0").
    const std::string& name() const;
    wl_compositor* compositor() const;
    wl_subcompositor* subcompositor() const;
    wl_shm* shm() const;
    xdg_wm_base* wm_base() const;
    // Null when the compositor does not offer them.
    zwlr_layer_shell_v1* layer_shell() const;
    wp_viewporter* viewporter() const;
    zxdg_decoration_manager_v1* decoration_manager() const;
    wp_fractional_scale_manager_v1* fractional_scale_manager() const;

    // The outputs fully described so far, in the order they appeared.
    std::vector<WlOutputInfo> outputs() const;
    // The wl_output of the output with this registry name, or null.
    wl_output* output(uint32 global) const;
    // The integer scale (wl_output.scale) of `output` as last described;
    // 1 for an output not known (or gone).  Dispatching thread, or before
    // one dispatches.
    int output_scale(wl_output* output) const;
    // Calls `changed` on the dispatching thread whenever an output's
    // scale changes; returns the watch's key for unwatch_scales.
    int watch_scales(std::function<void()> changed);
    // Ends a watch; after it returns, `changed` is not called any more.
    void unwatch_scales(int key);

    // Reads and dispatches the default queue's events, waiting up to
    // `timeout_us` (-1: for ever) for some to arrive or for `wake_fd` (-1:
    // none) to become readable.  False once the connection has failed.
    bool dispatch(bigtime_t timeout_us, int wake_fd = -1);
    // The same with the wait left to `wait`, which gets the connection's
    // file descriptor, sleeps until it is readable or something else of the
    // caller's comes, and returns whether it is readable (see
    // wl_read_queue_with).  False once the connection has failed.
    bool dispatch_with(const std::function<bool(int fd)>& wait);
    // Sends what is buffered; false once the connection has failed.
    bool flush();
    // Waits until the compositor has handled every request sent so far,
    // dispatching the default queue (only while no other thread does).
    bool roundtrip();
    // roundtrip() that gives up at `deadline` (system_time()); false then
    // with failed() still false.
    bool roundtrip_by(bigtime_t deadline);
    // The same from any thread while another one dispatches the default
    // queue: only a queue of its own is dispatched meanwhile.
    bool sync();

    // True while the seat has a keyboard (dispatching thread).
    bool has_keyboard() const;
    // True while the keyboard's focus is on `surface` (dispatching thread).
    bool keyboard_on(const wl_surface* surface) const;

    // True once the compositor has gone or reported a protocol error.
    bool failed() const;
    // One line saying why (no "quindle: " before it), once failed().
    std::string failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> p_;
};

#endif
