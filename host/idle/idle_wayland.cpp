/*
 * Follows the user's idleness through one notification object of the compositor, made by either of
 * two protocols. The constructor connects and collects the seat and the idle globals through
 * on_global(), and on failure undoes everything and leaves display_ null. start() arms the
 * notification with watch() and puts the connection into the GLib main loop. From then on
 * dispatch() reads events, and the listeners pass them to idled() and resumed(), which share idle_
 * to keep idle() and active() alternating.
 */
#include "host/idle/idle_wayland.h"

#include "platform/kits/translation.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <wayland-client.h>

struct WaylandIdleListeners {
    // The notification's two events, for either protocol.
    static void idled(WaylandIdle* self) {
        // A second idled event without a resumed between them is not told again.
        if (self->idle_) return;
        self->idle_ = true;
        self->events_.idle();
    }
    static void resumed(WaylandIdle* self) {
        if (!self->idle_) return;
        self->idle_ = false;
        self->events_.active();
    }
};

namespace {

void registry_global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    static_cast<WaylandIdle*>(data)->on_global(registry, id, interface, version);
}
// Does nothing but must exist: libwayland aborts when an event arrives for a null listener entry.
void registry_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

const ext_idle_notification_v1_listener kExtListener = {
    [](void* data, ext_idle_notification_v1*) { WaylandIdleListeners::idled(static_cast<WaylandIdle*>(data)); },
    [](void* data, ext_idle_notification_v1*) { WaylandIdleListeners::resumed(static_cast<WaylandIdle*>(data)); },
};
const org_kde_kwin_idle_timeout_listener kKdeListener = {
    [](void* data, org_kde_kwin_idle_timeout*) { WaylandIdleListeners::idled(static_cast<WaylandIdle*>(data)); },
    [](void* data, org_kde_kwin_idle_timeout*) { WaylandIdleListeners::resumed(static_cast<WaylandIdle*>(data)); },
};

}  // namespace

WaylandIdle::WaylandIdle(std::string* error) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    display_name_ = name ? name : "";
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        const std::string why = std::strerror(errno);  // before the catalogue is read
        *error = with_values(_("cannot connect to the Wayland compositor \"{1}\": {2}"), {display_name_, why});
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals are announced during this round trip, by way of on_global(), so the checks on
    // the members below are meaningful only after it.
    if (wl_display_roundtrip(display_) < 0) {
        *error = with_values(_("lost the Wayland compositor \"{1}\" while asking what it offers"), {display_name_});
    } else if (!ext_notifier_ && !kde_idle_) {
        *error = with_values(_("the Wayland compositor \"{1}\" offers no idle notification (neither "
                               "ext_idle_notifier_v1 nor org_kde_kwin_idle), and org.gnome.Mutter.IdleMonitor is "
                               "not on the session bus: quindle cannot tell when the user is idle"),
                             {display_name_});
    } else if (!seat_) {
        *error = with_values(_("the Wayland compositor \"{1}\" has no seat, so no input to wait for"), {display_name_});
    } else {
        return;
    }
    // Every failure after connecting ends here. The proxies go before the connection they belong
    // to, and the null display_ makes ok() false and the destructor return early.
    if (seat_) wl_seat_destroy(seat_);
    if (ext_notifier_) ext_idle_notifier_v1_destroy(ext_notifier_);
    if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
    seat_ = nullptr;
    ext_notifier_ = nullptr;
    kde_idle_ = nullptr;
    wl_registry_destroy(registry_);
    registry_ = nullptr;
    wl_display_disconnect(display_);
    display_ = nullptr;
}

WaylandIdle::~WaylandIdle() {
    if (!display_) return;
    // The GLib source goes first, as it holds both this object and the connection's descriptor.
    if (watch_) g_source_remove(watch_);
    drop_watch();
    if (ext_notifier_) ext_idle_notifier_v1_destroy(ext_notifier_);
    if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
    if (seat_) wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
    // Sends the destroy requests still in the client's buffer before the connection closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

std::string WaylandIdle::name() const { return ext_notifier_ ? "ext_idle_notifier_v1" : "org_kde_kwin_idle"; }

// Keeps the first global of each kind and ignores later ones, so with several seats only the first
// announced is watched. Binding at version 1 works whatever version is offered, so that number is
// not looked at.
void WaylandIdle::on_global(wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    const std::string name = interface;
    if (name == wl_seat_interface.name && !seat_) {
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
    } else if (name == ext_idle_notifier_v1_interface.name && !ext_notifier_) {
        ext_notifier_ = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
    } else if (name == org_kde_kwin_idle_interface.name && !kde_idle_) {
        kde_idle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, id, &org_kde_kwin_idle_interface, 1));
    }
    (void)version;
}

void WaylandIdle::drop_watch() {
    if (ext_notification_) ext_idle_notification_v1_destroy(ext_notification_);
    if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
    ext_notification_ = nullptr;
    kde_timeout_ = nullptr;
    // A new notification starts out as not idle. Without this, a restart() during idleness would
    // make idled() swallow the next event; active() is not called for the round dropped.
    idle_ = false;
}

void WaylandIdle::watch(unsigned delay_ms) {
    drop_watch();
    // The same preference as in name(). The two requests take the seat and the delay in opposite
    // orders.
    if (ext_notifier_) {
        ext_notification_ = ext_idle_notifier_v1_get_idle_notification(ext_notifier_, delay_ms, seat_);
        ext_idle_notification_v1_add_listener(ext_notification_, &kExtListener, this);
    } else {
        kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, delay_ms);
        org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeListener, this);
    }
    // Requests wait in the client's buffer; unflushed, this one might not reach the compositor
    // until some later event woke dispatch().
    wl_display_flush(display_);
}

bool WaylandIdle::start(unsigned delay_ms, const IdleEvents& events, std::string*) {
    events_ = events;
    watch(delay_ms);
    // Nothing is read until the main loop runs, so idle() cannot come from within start().
    watch_ = g_unix_fd_add(
        wl_display_get_fd(display_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<WaylandIdle*>(data)->dispatch();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void WaylandIdle::restart(unsigned delay_ms) { watch(delay_ms); }

void WaylandIdle::dispatch() {
    // wl_display_dispatch() blocks when there is nothing to read, so this is meant to run only
    // when the descriptor is reported ready. The flush sends whatever the handlers have requested.
    if (wl_display_dispatch(display_) < 0 || wl_display_flush(display_) < 0) {
        // A full socket makes the flush fail with EAGAIN; the rest stays buffered and the
        // connection is still good.
        if (errno == EAGAIN) return;
        events_.lost(with_values(_("lost the Wayland compositor \"{1}\""), {display_name_}));
    }
}
