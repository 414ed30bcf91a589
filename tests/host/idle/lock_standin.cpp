// A session locker's stand-in, as the idle watcher learns of locks:
//   lock_standin logind [--signals|--hint] [--locked]
//     on the system bus: org.freedesktop.login1 with a Manager answering
//     GetSession("c7") and GetSessionByPID with the session
//     /org/freedesktop/login1/session/c7, whose LockedHint property
//     starts true with --locked; a lock emits the session's Lock signal
//     (--signals), sets LockedHint with PropertiesChanged (--hint), or
//     both (neither option);
//   lock_standin gnome|freedesktop [--locked]
//     on the session bus: org.gnome.ScreenSaver or
//     org.freedesktop.ScreenSaver with GetActive and ActiveChanged.
// Prints "ready" once it owns its name; SIGUSR1 locks and SIGUSR2 unlocks
// (printed as "locked" / "unlocked" once the signals are sent); "asked
// GetSession" or "asked GetSessionByPID" for each such call; SIGTERM
// ends it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gio/gio.h>
#include <glib-unix.h>
#include <string>

namespace {

constexpr const char* kSessionId = "c7";
// Both GetSession and GetSessionByPID return this path, and main registers the Session interface
// at it, so the lock signals come from the object a client was told to watch.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";

// The order of the two interfaces matters: main registers interfaces[0] at the manager's path and
// interfaces[1] at the session's.
constexpr const char* kLogindXml =
    "<node>"
    "<interface name='org.freedesktop.login1.Manager'>"
    " <method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    " <method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface>"
    "<interface name='org.freedesktop.login1.Session'>"
    " <property name='LockedHint' type='b' access='read'/>"
    " <signal name='Lock'/><signal name='Unlock'/>"
    "</interface>"
    "</node>";
// A printf format whose one %s takes the interface name, so any other percent sign added here must
// be doubled.
constexpr const char* kSaverXml =
    "<node><interface name='%s'>"
    " <method name='GetActive'><arg type='b' direction='out'/></method>"
    " <signal name='ActiveChanged'><arg type='b'/></signal>"
    "</interface></node>";

// Lives on main's stack and is handed by pointer to the D-Bus and signal callbacks. These run from
// the main loop on one thread, so the fields need no lock.
struct Locker {
    std::string kind;                  // logind, gnome, freedesktop
    bool signals = true, hint = true;  // what a logind lock sends
    bool locked = false;
    GDBusConnection* bus = nullptr;
    GMainLoop* loop = nullptr;
    std::string interface;
    // Object paths of the screen saver kinds: gnome fills one slot, freedesktop two. Loops skip a
    // slot left null.
    const char* paths[2] = {nullptr, nullptr};
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Records the state, then announces it in the form the kind calls for. A repeated lock is not
// filtered: a second SIGUSR1 emits and prints again.
void set_locked(Locker* l, bool locked) {
    l->locked = locked;
    if (l->kind == "logind") {
        if (l->signals)
            g_dbus_connection_emit_signal(l->bus, nullptr, kSessionPath, "org.freedesktop.login1.Session",
                                          locked ? "Lock" : "Unlock", nullptr, nullptr);
        if (l->hint) {
            GVariantBuilder changed;
            g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(locked));
            // g_variant_new consumes the builder, so it needs no clearing. The null for "as" makes
            // an empty list of invalidated properties, since the new value itself travels in the
            // "a{sv}" part.
            g_dbus_connection_emit_signal(
                l->bus, nullptr, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr), nullptr);
        }
    } else {
        for (const char* path : l->paths)
            if (path)
                g_dbus_connection_emit_signal(l->bus, nullptr, path, l->interface.c_str(), "ActiveChanged",
                                              g_variant_new("(b)", locked), nullptr);
    }
    // Emitting only queues a message. The flush waits until the queue is written out, so that the
    // printed line follows the signals.
    g_dbus_connection_flush_sync(l->bus, nullptr, nullptr);
    say(locked ? "locked" : "unlocked");
}

// Serves the Manager and the screen saver interfaces alike, told apart by method name alone. Each
// path through it must answer the invocation exactly once, or the caller waits until its timeout.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    auto* l = static_cast<Locker*>(data);
    const std::string name = method;
    // Answered before the "asked" line, so polling GetActive adds nothing to the output.
    if (name == "GetActive") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", l->locked));
        return;
    }
    say("asked " + name);
    if (name == "GetSession") {
        const gchar* id = "";
        // With "&s" the id points into parameters, so it must not be freed or kept beyond this
        // call.
        g_variant_get(parameters, "(&s)", &id);
        if (std::strcmp(id, kSessionId) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchSession",
                                                       "No session by this ID");
            return;
        }
    }
    // Reached by GetSession with "c7" and by GetSessionByPID with any PID, whose value is not
    // looked at.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
}

// LockedHint is the only property declared in the XML, so the property name is ignored. The value
// is read from the same field that set_locked writes.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                       gpointer data) {
    return g_variant_new_boolean(static_cast<Locker*>(data)->locked);
}

}  // namespace

int main(int argc, char** argv) {
    Locker l;
    l.kind = argc > 1 ? argv[1] : "";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--locked") l.locked = true;
        // Each option works by switching the other announcement off: --signals leaves signals true
        // and hint false. The screen saver kinds accept both options but set_locked does not
        // consult them there.
        if (arg == "--signals") l.hint = false;
        if (arg == "--hint") l.signals = false;
    }
    const bool logind = l.kind == "logind";
    std::string name;
    if (logind) {
        name = "org.freedesktop.login1";
    } else if (l.kind == "gnome") {
        name = l.interface = "org.gnome.ScreenSaver";
        l.paths[0] = "/org/gnome/ScreenSaver";
    } else if (l.kind == "freedesktop") {
        name = l.interface = "org.freedesktop.ScreenSaver";
        l.paths[0] = "/org/freedesktop/ScreenSaver";
        l.paths[1] = "/ScreenSaver";
    } else {
        std::fprintf(stderr, "lock_standin: logind, gnome or freedesktop expected, not \"%s\"\n", l.kind.c_str());
        return 2;
    }
    l.bus = g_bus_get_sync(logind ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!l.bus) {
        std::fprintf(stderr, "lock_standin: no %s bus\n", logind ? "system" : "session");
        return 1;
    }
    l.loop = g_main_loop_new(nullptr, FALSE);
    static const GDBusInterfaceVTable vtable = {on_call, get_property, nullptr, {}};
    char* xml = logind ? g_strdup(kLogindXml) : g_strdup_printf(kSaverXml, l.interface.c_str());
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_free(xml);
    // The objects are registered before the name is requested, so a client that reacts to the name
    // appearing finds them in place.
    if (logind) {
        g_dbus_connection_register_object(l.bus, "/org/freedesktop/login1", info->interfaces[0], &vtable, &l, nullptr,
                                          nullptr);
        g_dbus_connection_register_object(l.bus, kSessionPath, info->interfaces[1], &vtable, &l, nullptr, nullptr);
    } else {
        for (const char* path : l.paths)
            if (path)
                g_dbus_connection_register_object(l.bus, path, info->interfaces[0], &vtable, &l, nullptr, nullptr);
    }
    // With DO_NOT_QUEUE a name already held elsewhere is reported as lost at once, which quits the
    // loop without "ready" being printed. Losing the name later ends the program the same way.
    g_bus_own_name_on_connection(
        l.bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Locker*>(data)->loop); }, &l,
        nullptr);
    // GLib runs these callbacks from the main loop, not inside a signal handler, so set_locked may
    // use D-Bus and stdio. G_SOURCE_CONTINUE keeps the source for the next lock. "ready" also
    // comes from the loop, hence after these sources exist, and a signal sent on reading it is
    // caught.
    g_unix_signal_add(SIGUSR1, [](gpointer data) -> gboolean { set_locked(static_cast<Locker*>(data), true); return G_SOURCE_CONTINUE; }, &l);
    g_unix_signal_add(SIGUSR2, [](gpointer data) -> gboolean { set_locked(static_cast<Locker*>(data), false); return G_SOURCE_CONTINUE; }, &l);
    g_unix_signal_add(SIGTERM, [](gpointer data) -> gboolean { g_main_loop_quit(static_cast<Locker*>(data)->loop); return G_SOURCE_REMOVE; }, &l);
    g_main_loop_run(l.loop);
    g_dbus_node_info_unref(info);
    g_object_unref(l.bus);
    return 0;
}
