// A video player's stand-in on a Wayland compositor: a grey toplevel
// window holding a zwp_idle_inhibitor_v1 on its surface.  Prints
// "inhibiting" once its first frame is on the screen with the inhibitor
// made; SIGUSR1 destroys the inhibitor (the window stays), printed as
// "released"; SIGTERM ends it.
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

constexpr int kSize = 200;

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    zwp_idle_inhibit_manager_v1* inhibit = nullptr;
    bool configured = false;
    bool closed = false;
};

// Binds the globals this window needs as the registry announces them.
void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (!std::strcmp(interface, wl_compositor_interface.name))
        g->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (!std::strcmp(interface, wl_shm_interface.name))
        g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (!std::strcmp(interface, xdg_wm_base_interface.name))
        g->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (!std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name))
        g->inhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
// A global going away: nothing this short-lived client uses goes.
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {on_global, on_global_remove};

// Answers the shell's ping, so that the window counts as responsive.
void on_ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShell = {on_ping};

// Acknowledges a configure; the first one lets the window map.
void on_surface_configure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Globals*>(data)->configured = true;
}
const xdg_surface_listener kSurface = {on_surface_configure};

// The toplevel's size: the window keeps its own.
void on_toplevel_configure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
// The compositor asks the window to close: it ends.
void on_close(void* data, xdg_toplevel*) { static_cast<Globals*>(data)->closed = true; }
const xdg_toplevel_listener kToplevel = {on_toplevel_configure, on_close, nullptr, nullptr};

// The first frame has been shown: notes it in the flag at `data`.
void on_frame_done(void* data, wl_callback* callback, uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}
const wl_callback_listener kFrame = {on_frame_done};

// A grey shared-memory buffer of kSize x kSize; nullptr when it cannot be made.
wl_buffer* grey_buffer(wl_shm* shm) {
    const int stride = kSize * 4, bytes = stride * kSize;
    const int fd = memfd_create("quindle-inhibiting-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) return nullptr;
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    std::memset(pixels, 0x80, bytes);
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kSize, kSize, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Prints one line at once (the test reads it while this runs).
void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "inhibiting_window: cannot connect to $WAYLAND_DISPLAY\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &g);
    wl_display_roundtrip(display);
    if (!g.compositor || !g.shm || !g.shell || !g.inhibit) {
        std::fprintf(stderr, "inhibiting_window: the compositor lacks wl_compositor, wl_shm, xdg_wm_base or "
                             "zwp_idle_inhibit_manager_v1\n");
        return 1;
    }
    xdg_wm_base_add_listener(g.shell, &kShell, nullptr);
    wl_surface* surface = wl_compositor_create_surface(g.compositor);
    xdg_surface* xsurface = xdg_wm_base_get_xdg_surface(g.shell, surface);
    xdg_surface_add_listener(xsurface, &kSurface, &g);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xsurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, &g);
    xdg_toplevel_set_title(toplevel, "inhibiting window");
    wl_surface_commit(surface);
    while (!g.configured)
        if (wl_display_dispatch(display) < 0) return 1;
    wl_buffer* buffer = grey_buffer(g.shm);
    if (!buffer) {
        std::fprintf(stderr, "inhibiting_window: no shared-memory buffer: %s\n", std::strerror(errno));
        return 1;
    }
    zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(g.inhibit, surface);
    bool shown = false;
    wl_callback_add_listener(wl_surface_frame(surface), &kFrame, &shown);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, kSize, kSize);
    wl_surface_commit(surface);
    while (!shown)
        if (wl_display_dispatch(display) < 0) return 1;
    say("inhibiting");

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int sfd = signalfd(-1, &signals, SFD_CLOEXEC);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {sfd, POLLIN, 0}};
    while (!g.closed) {
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return 1;
        if (fds[0].revents & POLLIN && wl_display_dispatch(display) < 0) return 1;
        if (fds[0].revents & (POLLERR | POLLHUP)) return 1;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(sfd, &info, sizeof info) != sizeof info) continue;
            if (info.ssi_signo == SIGTERM) break;
            if (inhibitor) {
                zwp_idle_inhibitor_v1_destroy(inhibitor);
                inhibitor = nullptr;
                wl_display_roundtrip(display);
            }
            say("released");
        }
    }
    wl_display_disconnect(display);
    return 0;
}
