// Reading a Wayland connection's events on one queue while other threads
// read it for theirs, and telling why a connection failed.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_EVENTS_H
#define QUINDLE_PLATFORM_WAYLAND_WL_EVENTS_H

#include "platform/kits/defs.h"

#include <functional>
#include <string>

struct wl_display;
struct wl_event_queue;

// Dispatches the events waiting on `queue` (null: the default queue), or
// when there are none reads the socket, waiting up to `timeout_us` (-1: for
// ever) for it or for `wake_fd` (-1: none) to become readable, and then
// dispatches what came.  False once the connection has failed.
bool wl_read_queue(wl_display* display, wl_event_queue* queue, bigtime_t timeout_us, int wake_fd);
// The same with the wait left to `wait`: called (when there are no events
// waiting) with the socket's file descriptor once it may be read, it
// sleeps however its caller sleeps and returns whether the socket became
// readable.
bool wl_read_queue_with(wl_display* display, wl_event_queue* queue, const std::function<bool(int fd)>& wait);

// Routes libwayland's client log through us (once per process): nothing
// of it is printed.  A protocol error's message is kept for the thread
// that dispatched it (see take_protocol_message), the last other line for
// the thread that logged it (see take_library_message).
void capture_wayland_log();
// Moves libwayland's last line other than a protocol error that the
// calling thread logged to *message ("" when there is none).
void take_library_message(std::string* message);
// Moves the protocol error message the calling thread dispatched, if any,
// to *message.
void take_protocol_message(std::string* message);

// One line (no "quindle: " before it) saying why the connection to the
// compositor `name` failed: a protocol error (with `message`, the
// compositor's words, when known) or the compositor's loss.
std::string describe_wayland_failure(wl_display* display, const std::string& name, const std::string& message);

#endif
