// A test client that gives KWin's seat input through org_kde_kwin_fake_input
// (KWin offers no virtual keyboard or pointer protocol): it authenticates,
// says "ready" on standard output, then takes one command a line on
// standard input -- "key CODE" (a Linux key code, pressed and released),
// "motion DX DY", "button CODE" (pressed and released) -- and answers each
// with "ok" once the compositor has had it.  The devices stay until it is
// ended (its input closed).
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto** fake = static_cast<org_kde_kwin_fake_input**>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        *fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {on_global, on_global_remove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fake input: no compositor\n");
        return 1;
    }
    org_kde_kwin_fake_input* fake = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &fake);
    wl_display_roundtrip(display);
    if (!fake) {
        std::fprintf(stderr, "fake input: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "quindle tests", "input for the show's tests");
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned code = 0;
        double dx = 0, dy = 0;
        if (std::sscanf(line, "key %u", &code) == 1) {
            org_kde_kwin_fake_input_keyboard_key(fake, code, 1);
            org_kde_kwin_fake_input_keyboard_key(fake, code, 0);
        } else if (std::sscanf(line, "motion %lf %lf", &dx, &dy) == 2) {
            org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        } else if (std::sscanf(line, "button %u", &code) == 1) {
            org_kde_kwin_fake_input_button(fake, code, 1);
            org_kde_kwin_fake_input_button(fake, code, 0);
        } else {
            std::printf("unknown\n");
            std::fflush(stdout);
            continue;
        }
        std::printf(wl_display_roundtrip(display) >= 0 ? "ok\n" : "failed\n");
        std::fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
