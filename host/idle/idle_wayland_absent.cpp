// The Wayland idle source of a watcher built without the Wayland back end
// (an X11-only build): it never connects, and says why, so that a Wayland
// session is told at once instead of watched through X11.
#include "host/idle/idle_wayland.h"

#include "platform/kits/translation.h"

#include <cstdlib>

namespace {

// The line a watcher of this build says on a Wayland session.
std::string not_built(const std::string& display) {
    return with_values(_("the Wayland compositor \"{1}\" cannot be watched: this quindle was built without its "
                         "Wayland back end"),
                       {display});
}

}  // namespace

WaylandIdle::WaylandIdle(std::string* error) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    display_name_ = name ? name : "";
    *error = not_built(display_name_);
}

WaylandIdle::~WaylandIdle() = default;

std::string WaylandIdle::name() const { return "Wayland"; }

bool WaylandIdle::start(unsigned, const IdleEvents&, std::string* error) {
    *error = not_built(display_name_);
    return false;
}

void WaylandIdle::restart(unsigned) {}

void WaylandIdle::on_global(wl_registry*, uint32_t, const char*, uint32_t) {}
