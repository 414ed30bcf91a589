/*
 * Turns mutter's WatchFired signals into the watcher's idle(), active() and lost() calls. start()
 * subscribes first and then adds an idle watch whose id stays in idle_watch_. When on_fired() sees
 * that id it adds a second watch for the next input, and that one's firing ends the round. The two
 * ids and idle_ together say which event is due next, with 0 standing for no watch.
 */
#include "host/idle/idle_mutter.h"

#include "platform/kits/translation.h"

namespace {

constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
// A call to mutter gets this long before the watcher gives up on it.
constexpr int kCallTimeoutMs = 10000;

}  // namespace

MutterIdle::MutterIdle(GDBusConnection* bus) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))) {}

MutterIdle::~MutterIdle() {
    if (signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
    if (owner_) g_bus_unwatch_name(owner_);
    remove_watch(&idle_watch_);
    remove_watch(&active_watch_);
    // remove_watch() does not wait for its calls, so this blocks until they are written out before
    // the reference is dropped.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

// Blocks the calling thread until mutter replies or the timeout passes. A reply of another type
// than (u) counts as a failure too.
guint32 MutterIdle::add_watch(const char* method, GVariant* args, std::string* error) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kBusName, kPath, kInterface, method, args,
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, &e);
    if (!reply) {
        if (error) *error = with_values(_("mutter's idle monitor refused {1}: {2}"), {method, e->message});
        g_error_free(e);
        return 0;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return id;
}

void MutterIdle::remove_watch(guint32* id) {
    if (*id == 0) return;
    g_dbus_connection_call(bus_, kBusName, kPath, kInterface, "RemoveWatch", g_variant_new("(u)", *id), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr, nullptr);
    *id = 0;
}

bool MutterIdle::start(unsigned delay_ms, const IdleEvents& events, std::string* error) {
    events_ = events;
    // Subscribed before the watch is added, so that one firing at once is not missed; events_ is
    // set earlier still because both callbacks use it.
    signal_ = g_dbus_connection_signal_subscribe(
        bus_, kBusName, kInterface, "WatchFired", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            guint32 id = 0;
            if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) g_variant_get(parameters, "(u)", &id);
            static_cast<MutterIdle*>(data)->on_fired(id);
        },
        this, nullptr);
    owner_ = g_bus_watch_name_on_connection(
        bus_, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<MutterIdle*>(data)->events_.lost(_("mutter's idle monitor left the session bus"));
        },
        this, nullptr);
    // The cast is needed: g_variant_new reads a "t" argument as 64 bits from its variadic list.
    idle_watch_ = add_watch("AddIdleWatch", g_variant_new("(t)", guint64(delay_ms)), error);
    return idle_watch_ != 0;
}

void MutterIdle::restart(unsigned delay_ms) {
    remove_watch(&idle_watch_);
    remove_watch(&active_watch_);
    // An idle round cut short here ends without active(); the next event told is idle() or lost().
    idle_ = false;
    std::string error;
    idle_watch_ = add_watch("AddIdleWatch", g_variant_new("(t)", guint64(delay_ms)), &error);
    if (!idle_watch_) events_.lost(error);
}

void MutterIdle::on_fired(guint32 id) {
    // 0 comes from a signal with other parameters and would match active_watch_ while no such
    // watch exists.
    if (id == 0) return;
    if (id == idle_watch_ && !idle_) {
        idle_ = true;
        // The next input, whenever it comes (a one-shot watch).
        std::string error;
        active_watch_ = add_watch("AddUserActiveWatch", nullptr, &error);
        events_.idle();
    } else if (id == active_watch_ && idle_) {
        // This watch is spent, so its id is forgotten, while idle_watch_ keeps its id for the next
        // round.
        active_watch_ = 0;
        idle_ = false;
        events_.active();
    }
}
