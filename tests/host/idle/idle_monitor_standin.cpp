// Mutter's idle monitor's stand-in on a test's session bus: owns
// org.gnome.Mutter.IdleMonitor with /org/gnome/Mutter/IdleMonitor/Core
// (AddIdleWatch, AddUserActiveWatch, RemoveWatch, WatchFired), prints
// "ready" once it owns the name and "idle-watch MS" for each idle watch
// asked for; SIGUSR1 fires every idle watch (the session has been idle
// that long), SIGUSR2 every user-active watch (input came), each printed
// as "fired idle" / "fired active"; SIGTERM ends it.
#include <csignal>
#include <cstdio>
#include <gio/gio.h>
#include <glib-unix.h>
#include <map>
#include <string>

namespace {

constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kXml =
    "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
    "<method name='GetIdletime'><arg type='t' direction='out'/></method>"
    "<method name='AddIdleWatch'><arg type='t' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='AddUserActiveWatch'><arg type='u' direction='out'/></method>"
    "<method name='RemoveWatch'><arg type='u' direction='in'/></method>"
    "<signal name='WatchFired'><arg type='u'/></signal>"
    "</interface></node>";

// The one instance lives on main's stack and is the user data of the method handler, the name-lost
// callback and the signal sources. All of them run from the one main loop, so the map needs no
// lock.
struct Monitor {
    GDBusConnection* bus = nullptr;
    GMainLoop* loop = nullptr;
    // Both kinds of watch draw from this counter, and a removed id is not handed out again.
    guint32 next_id = 1;
    std::map<guint32, bool> watches;  // id -> is an idle watch (else user-active)
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Stdout to a pipe is fully buffered; without the flush a test waiting for a line would not
    // see it in time.
    std::fflush(stdout);
}

// Fires every watch of the kind asked for; user-active watches fire once.
void fire(Monitor* m, bool idle) {
    // The body advances the iterator, because erase invalidates the current one. With watches 1
    // idle, 2 user-active and 3 idle, fire(false) emits 2 and drops it; fire(true) emits 1 and 3
    // and keeps both.
    for (auto it = m->watches.begin(); it != m->watches.end();) {
        if (it->second != idle) {
            ++it;
            continue;
        }
        g_dbus_connection_emit_signal(m->bus, nullptr, kPath, kInterface, "WatchFired", g_variant_new("(u)", it->first),
                                      nullptr);
        it = idle ? std::next(it) : m->watches.erase(it);
    }
    // Flushed before the line is printed, so the signals have been written to the bus by the time
    // a test reads "fired".
    g_dbus_connection_flush_sync(m->bus, nullptr, nullptr);
    say(idle ? "fired idle" : "fired active");
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    auto* m = static_cast<Monitor*>(data);
    const std::string name = method;
    if (name == "AddIdleWatch") {
        guint64 ms = 0;
        g_variant_get(parameters, "(t)", &ms);
        const guint32 id = m->next_id++;
        m->watches[id] = true;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        // The watch is in the map before this line appears, so a test that has read "idle-watch
        // 1000" can send SIGUSR1 and have it fire. The time is only printed, not kept: SIGUSR1
        // fires watches of any length.
        say("idle-watch " + std::to_string(ms));
    } else if (name == "AddUserActiveWatch") {
        const guint32 id = m->next_id++;
        m->watches[id] = false;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "RemoveWatch") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        // Erasing an unknown id does nothing, as for a user-active watch that has already fired;
        // the caller still gets its empty reply.
        m->watches.erase(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // GetIdletime lands here and is told 0, whatever has been fired.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", guint64(0)));
    }
}

}  // namespace

int main() {
    Monitor m;
    m.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!m.bus) {
        std::fprintf(stderr, "idle_monitor_standin: no session bus\n");
        return 1;
    }
    m.loop = g_main_loop_new(nullptr, FALSE);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Registered before the name is requested, so a client that sees the name finds the object
    // behind it.
    g_dbus_connection_register_object(m.bus, kPath, info->interfaces[0], &vtable, &m, nullptr, nullptr);
    // Without queueing, a name already taken leads straight to the lost callback, which quits the
    // loop instead of waiting for the owner to leave.
    g_bus_own_name_on_connection(
        m.bus, "org.gnome.Mutter.IdleMonitor", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Monitor*>(data)->loop); }, &m,
        nullptr);
    // GLib runs these callbacks from the main loop, not in signal context, so fire may use the map
    // and the bus. "ready" also comes from the loop, so the handlers are in place before a test
    // reads it.
    g_unix_signal_add(SIGUSR1, [](gpointer data) -> gboolean { fire(static_cast<Monitor*>(data), true); return G_SOURCE_CONTINUE; }, &m);
    g_unix_signal_add(SIGUSR2, [](gpointer data) -> gboolean { fire(static_cast<Monitor*>(data), false); return G_SOURCE_CONTINUE; }, &m);
    g_unix_signal_add(SIGTERM, [](gpointer data) -> gboolean { g_main_loop_quit(static_cast<Monitor*>(data)->loop); return G_SOURCE_REMOVE; }, &m);
    g_main_loop_run(m.loop);
    g_dbus_node_info_unref(info);
    g_object_unref(m.bus);
    return 0;
}
