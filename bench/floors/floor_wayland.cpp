// The floor of showing the cube on a Wayland compositor: a full-screen
// black surface committed once (one black pixel scaled to the screen with
// wp_viewporter where the compositor has it) and, on a subsurface of the cube's size at
// the show's place, a new frame 30 times a second (shared-memory buffers,
// as Mesa's software EGL hands them over, each damaged whole), waiting for
// the compositor's frame callback as the show does.  The compositor's work
// for it is the least any client showing this picture can cause.  Counts
// its frames as bench/swapcount.c does, in $SWAPCOUNT_FILE when set.  Ends
// on SIGTERM or SIGINT.
//
// Usage: floor_wayland   ($WAYLAND_DISPLAY)
#include "window/picture_fit.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <stdint.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

volatile std::sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

struct Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    size_t size = 0;
    bool busy = false;
};

struct Client {
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_output* output = nullptr;
    wp_viewporter* viewporter = nullptr;
    int width = 0, height = 0;  // the configured size; 0 until the first configure
    int output_width = 0, output_height = 0;  // the first output's current mode
    bool configured = false;
    bool frame_due = true;
};

void global(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    Client& c = *static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        c.compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        c.subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(r, name, &wl_subcompositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        c.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
        c.viewporter = static_cast<wp_viewporter*>(wl_registry_bind(r, name, &wp_viewporter_interface, 1));
    else if (std::strcmp(interface, wl_output_interface.name) == 0 && !c.output)
        c.output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 2));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        c.wm = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, version < 2 ? version : 2));
}
void global_remove(void*, wl_registry*, uint32_t) {}

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                     int32_t) {}
void output_mode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    Client& c = *static_cast<Client*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        c.output_width = w;
        c.output_height = h;
    }
}
void output_done(void*, wl_output*) {}
void output_scale(void*, wl_output*, int32_t) {}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done, output_scale};
const wl_registry_listener registry_listener = {global, global_remove};

void ping(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener wm_listener = {ping};

void surface_configure(void* data, xdg_surface* s, uint32_t serial) {
    static_cast<Client*>(data)->configured = true;
    xdg_surface_ack_configure(s, serial);
}
const xdg_surface_listener xdg_surface_listener_ = {surface_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    Client& c = *static_cast<Client*>(data);
    if (w > 0 && h > 0) {
        c.width = w;
        c.height = h;
    }
}
void toplevel_close(void*, xdg_toplevel*) { stop = 1; }
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close};

void buffer_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener buffer_listener = {buffer_release};

void frame_done(void* data, wl_callback* cb, uint32_t) {
    static_cast<Client*>(data)->frame_due = true;
    wl_callback_destroy(cb);
}
const wl_callback_listener frame_listener = {frame_done};

// A w x h XRGB buffer in shared memory, black; false when none could be made.
bool make_buffer(Client& c, int w, int h, Buffer& b) {
    b.size = size_t(w) * size_t(h) * 4;
    const int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(b.size)) != 0) return false;
    b.pixels = mmap(nullptr, b.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b.pixels == MAP_FAILED) return false;
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, int32_t(b.size));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    return true;
}

// The frame counter shared with the bench (bench/swapcount.c's words:
// frames shown, the first one's CLOCK_REALTIME in ns); null when unset.
volatile uint64_t* open_counter() {
    const char* path = getenv("SWAPCOUNT_FILE");
    if (!path) return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* p = ftruncate(fd, 2 * sizeof(uint64_t)) == 0
                  ? mmap(nullptr, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<volatile uint64_t*>(p);
}

// Counts one frame shown in `counter` (when there is one).
void count_frame(volatile uint64_t* counter) {
    if (!counter) return;
    if (__atomic_add_fetch(&counter[0], 1, __ATOMIC_RELAXED) == 1) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        counter[1] = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    }
}

// Marks the whole of `s` opaque (the compositor then draws nothing beneath).
void set_opaque(wl_compositor* compositor, wl_surface* s) {
    wl_region* r = wl_compositor_create_region(compositor);
    wl_region_add(r, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(s, r);
    wl_region_destroy(r);
}

// t + ns, normalised.
timespec later(timespec t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

}  // namespace

int main() {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    volatile uint64_t* counter = open_counter();
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "floor_wayland: cannot connect to '%s'\n",
                     getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "wayland-0");
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &c);
    wl_display_roundtrip(display);
    if (!c.compositor || !c.subcompositor || !c.shm || !c.wm) {
        std::fprintf(stderr, "floor_wayland: the compositor lacks wl_compositor, wl_subcompositor, wl_shm or "
                             "xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm, &wm_listener, &c);
    if (c.output) {
        wl_output_add_listener(c.output, &output_listener, &c);
        wl_display_roundtrip(display);
    }
    wl_surface* parent = wl_compositor_create_surface(c.compositor);
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(c.wm, parent);
    xdg_surface_add_listener(xs, &xdg_surface_listener_, &c);
    xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevel_listener, &c);
    xdg_toplevel_set_title(top, "floor");
    xdg_toplevel_set_fullscreen(top, nullptr);
    wl_surface_commit(parent);
    while (!stop && !c.configured)
        if (wl_display_dispatch(display) < 0) return 1;
    if (stop) return 0;
    // A compositor that makes the window full-screen only once it is
    // mapped (sway) leaves the size to the client: the output's.
    if (c.width == 0 || c.height == 0) {
        c.width = c.output_width;
        c.height = c.output_height;
    }
    if (c.width <= 0 || c.height <= 0) {
        std::fprintf(stderr, "floor_wayland: the compositor gave no size and no output mode\n");
        return 1;
    }

    // The parent: black, committed once.
    Buffer black;
    const int black_width = c.viewporter ? 1 : c.width, black_height = c.viewporter ? 1 : c.height;
    if (!make_buffer(c, black_width, black_height, black)) return 1;
    if (c.viewporter)
        wp_viewport_set_destination(wp_viewporter_get_viewport(c.viewporter, parent), c.width, c.height);
    // The square as the show places it, and two buffers for it.
    const long r = picture_fit::cube_square_radius(c.width - 1, c.height - 1, 3);
    const int side = int(2 * r), x = int((c.width - 1) / 2 - r),
              y = int(c.height - ((c.height - 1) / 2 - r) - 2 * r);
    Buffer squares[2];
    if (!make_buffer(c, side, side, squares[0]) || !make_buffer(c, side, side, squares[1])) return 1;
    wl_surface* square = wl_compositor_create_surface(c.compositor);
    set_opaque(c.compositor, parent);
    set_opaque(c.compositor, square);
    wl_subsurface* sub = wl_subcompositor_get_subsurface(c.subcompositor, square, parent);
    wl_subsurface_set_position(sub, x, y);
    wl_subsurface_set_desync(sub);
    wl_surface_attach(parent, black.buffer, 0, 0);
    wl_surface_damage_buffer(parent, 0, 0, black_width, black_height);
    wl_surface_commit(parent);

    const int fd = wl_display_get_fd(display);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    int which = 0;
    uint32_t shade = 0;
    while (!stop) {
        // A frame 30 times a second, once the last one has been asked for
        // and a buffer is free.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const bool time_due = now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec >= next.tv_nsec);
        Buffer& b = squares[which];
        if (time_due && c.frame_due && !b.busy) {
            // Each frame's square differs from the last (a dark grey that
            // alternates), so the compositor has something new to show.
            shade ^= 0x101010;
            uint32_t* p = static_cast<uint32_t*>(b.pixels);
            for (size_t k = 0; k < b.size / 4; ++k) p[k] = shade;
            wl_surface_attach(square, b.buffer, 0, 0);
            wl_surface_damage_buffer(square, 0, 0, side, side);
            wl_callback_add_listener(wl_surface_frame(square), &frame_listener, &c);
            wl_surface_commit(square);
            count_frame(counter);
            b.busy = true;
            c.frame_due = false;
            which ^= 1;
            next = later(next, 1000000000L / 30);
            // Behind by more than a frame: start again from now.
            if (now.tv_sec > next.tv_sec + 1) next = now;
        }
        wl_display_flush(display);
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        long wait_ms = 100;
        if (c.frame_due) {
            const long ns = (next.tv_sec - now.tv_sec) * 1000000000L + (next.tv_nsec - now.tv_nsec);
            wait_ms = ns <= 0 ? 0 : ns / 1000000 + 1;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, int(wait_ms)) > 0) {
            if (wl_display_read_events(display) < 0) break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) break;
    }
    wl_display_disconnect(display);
    return 0;
}
