#include "platform/wayland/wl_events.h"

#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>

namespace {

// The protocol error libwayland reported on this thread, until taken.
thread_local std::string t_protocol_message;
// libwayland's last other line on this thread, until taken.
thread_local std::string t_library_message;

// libwayland's log: its report of a protocol error ("%s@%u: error %d: %s")
// is kept for the failure's line; every other line is kept too, never
// printed: it carries outside text raw (a socket's path), and the line we
// print for the same failure says it already.
void log_handler(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (std::strstr(format, ": error %d: ") != nullptr)
        t_protocol_message = std::move(line);
    else
        t_library_message = std::move(line);
}

}  // namespace

bool wl_read_queue_with(wl_display* display, wl_event_queue* queue, const std::function<bool(int fd)>& wait) {
    auto dispatch_pending = [&] {
        return (queue ? wl_display_dispatch_queue_pending(display, queue) : wl_display_dispatch_pending(display)) >=
               0;
    };
    if ((queue ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display)) != 0)
        return dispatch_pending();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    if (wait(wl_display_get_fd(display))) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    return dispatch_pending();
}

bool wl_read_queue(wl_display* display, wl_event_queue* queue, bigtime_t timeout_us, int wake_fd) {
    return wl_read_queue_with(display, queue, [&](int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int timeout_ms = timeout_us < 0 ? -1 : int((timeout_us + 999) / 1000);
        const int n = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
        return n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP));
    });
}

void capture_wayland_log() {
    static std::once_flag once;
    std::call_once(once, [] { wl_log_set_handler_client(log_handler); });
}

void take_library_message(std::string* message) {
    *message = std::move(t_library_message);
    t_library_message.clear();
}

void take_protocol_message(std::string* message) {
    if (t_protocol_message.empty()) return;
    *message = std::move(t_protocol_message);
    t_protocol_message.clear();
}

std::string describe_wayland_failure(wl_display* display, const std::string& name, const std::string& message) {
    const std::string shown = printable(name);
    const int error = display ? wl_display_get_error(display) : ENOTCONN;
    if (error != EPROTO) return with_values(_("lost the connection to the Wayland compositor \"{1}\""), {shown});
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    std::string what = message;
    if (what.empty())
        what = std::string(interface ? interface->name : "unknown") + "@" + std::to_string(id) + ": error " +
               std::to_string(code);
    return with_values(_("the Wayland compositor \"{1}\" ended the connection for a protocol error: {2}"),
                       {shown, printable(what)});
}
