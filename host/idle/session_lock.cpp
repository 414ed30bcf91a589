#include "host/idle/session_lock.h"

#include "host/idle/bus_ask.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 10000;

// What a step waiting for the answer of GetSession or GetSessionByPID
// does with it.
using SessionStep = void (*)(SessionLock* self, const char* path);

// Asks the manager `method` with `args`; `step` gets the session's path,
// or null when the manager has none, unless the call was cancelled.
void ask_session(GDBusConnection* bus, const char* method, GVariant* args, GCancellable* cancel, SessionLock* self,
                 SessionStep step) {
    struct Asked {
        SessionLock* self;
        SessionStep step;
    };
    g_dbus_connection_call(
        bus, kLogind, kManagerPath, kManager, method, args, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* asked = static_cast<Asked*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                const gchar* path = nullptr;
                g_variant_get(reply, "(&o)", &path);
                asked->step(asked->self, path);
                g_variant_unref(reply);
            } else {
                if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) asked->step(asked->self, nullptr);
                g_error_free(error);
            }
            delete asked;
        },
        new Asked{self, step});
}

}  // namespace

SessionLock::SessionLock(std::function<void(bool)> locked)
    : locked_(std::move(locked)), cancel_(g_cancellable_new()) {
    // A local socket, connected at once or refused at once; connecting in
    // GLib's thread pool instead would leave a pool thread that wakes the
    // waiting watcher later.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (bus) on_bus(bus);  // else no system bus: nothing to follow
}

SessionLock::~SessionLock() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
    if (bus_) g_object_unref(bus_);
}

void SessionLock::on_bus(GDBusConnection* bus) {
    bus_ = bus;
    // Losing the system bus must not end the watcher (GLib's default).
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    const char* id = std::getenv("XDG_SESSION_ID");
    if (!id || !*id) {
        find_by_pid();
        return;
    }
    ask_session(bus_, "GetSession", g_variant_new("(s)", id), cancel_, this, [](SessionLock* self, const char* path) {
        if (path)
            self->on_session(path);
        else
            self->find_by_pid();
    });
}

void SessionLock::find_by_pid() {
    ask_session(bus_, "GetSessionByPID", g_variant_new("(u)", guint32(getpid())), cancel_, this,
                [](SessionLock* self, const char* path) {
                    if (path) self->on_session(path);
                });
}

void SessionLock::on_session(const std::string& path) {
    session_ = path;
    // Lock, Unlock and the properties' changes of this session alone.
    signal_ = g_dbus_connection_signal_subscribe(
        bus_, kLogind, nullptr, nullptr, session_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member,
           GVariant* parameters, gpointer data) {
            static_cast<SessionLock*>(data)->on_signal(interface, member, parameters);
        },
        this, nullptr);
    ask_bool(bus_, kLogind, session_.c_str(), kProperties, "Get", g_variant_new("(ss)", kSession, "LockedHint"),
             cancel_, [this](bool hint) { set(hint); });
}

void SessionLock::on_signal(const gchar* interface, const gchar* member, GVariant* parameters) {
    if (std::strcmp(interface, kSession) == 0) {
        if (std::strcmp(member, "Lock") == 0) set(true);
        if (std::strcmp(member, "Unlock") == 0) set(false);
        return;
    }
    if (std::strcmp(interface, kProperties) != 0 || std::strcmp(member, "PropertiesChanged") != 0 ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
        return;
    const gchar* changed_interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &changed_interface, &changed, nullptr);
    gboolean hint = FALSE;
    if (std::strcmp(changed_interface, kSession) == 0 && g_variant_lookup(changed, "LockedHint", "b", &hint))
        set(hint);
    g_variant_unref(changed);
}

void SessionLock::set(bool locked_now) {
    if (locked_now == locked_now_) return;
    locked_now_ = locked_now;
    locked_(locked_now);
}
