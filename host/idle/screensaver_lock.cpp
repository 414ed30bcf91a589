/*
 * Follows one service through its owner's unique name: the name watch reports who owns it,
 * owner_changed() asks that owner for its state, and ActiveChanged signals keep the state current
 * afterwards. All of this ends in set(), which calls back on changes alone. An owner that is this
 * very connection counts as none, which also reports unlocked.
 */
#include "host/idle/screensaver_lock.h"

#include "host/idle/bus_ask.h"

ScreenSaverLock::ScreenSaverLock(GDBusConnection* bus, const Service& service, std::function<void(bool)> locked)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      service_(service),
      locked_(std::move(locked)),
      cancel_(g_cancellable_new()) {
    // Every sender's ActiveChanged, sorted by owner here: the bus's match
    // on a well-known sender name is not GLib's on every version.
    signal_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, service_.interface, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) { static_cast<ScreenSaverLock*>(data)->on_active_changed(sender, parameters); },
        this, nullptr);
    name_watch_ = g_bus_watch_name_on_connection(
        bus_, service_.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
            static_cast<ScreenSaverLock*>(data)->owner_changed(owner);
        },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<ScreenSaverLock*>(data)->owner_changed(""); },
        this, nullptr);
}

ScreenSaverLock::~ScreenSaverLock() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (name_watch_) g_bus_unwatch_name(name_watch_);
    if (signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
    g_object_unref(bus_);
}

void ScreenSaverLock::owner_changed(const std::string& owner) {
    const char* self = g_dbus_connection_get_unique_name(bus_);
    owner_ = self && owner == self ? "" : owner;
    // A new owner's answers, not the old one's.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    // A cancelled GCancellable stays cancelled, so the next question needs a new one.
    cancel_ = g_cancellable_new();
    if (owner_.empty()) {
        set(false);
        return;
    }
    // Addressed to the unique name, so that the answer is this owner's even if the well-known name
    // moves on meanwhile.
    ask_bool(bus_, owner_.c_str(), service_.path, service_.interface, "GetActive", nullptr, cancel_,
             [this](bool active) { set(active); });
}

void ScreenSaverLock::on_active_changed(const gchar* sender, GVariant* parameters) {
    // The subscription takes the signal from every sender. On a message bus the sender is a unique
    // name such as ":1.42", as owner_ is, so plain equality picks out the followed owner.
    if (owner_.empty() || !sender || owner_ != sender) return;
    // g_variant_get() needs a matching type; a signal with other arguments is dropped.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    set(active);
}

void ScreenSaverLock::set(bool active) {
    if (active == active_) return;
    active_ = active;
    locked_(active);
}
