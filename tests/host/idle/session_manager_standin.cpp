// gnome-session's stand-in on a test's session bus, as a video player's
// inhibit makes it look to mutter: owns org.gnome.SessionManager with
// /org/gnome/SessionManager's InhibitedActions property, 8 (idle) from the
// start; prints "ready" once it owns the name; SIGUSR1 lets go (0, sent
// as PropertiesChanged, printed as "released"); SIGTERM ends it.
#include <csignal>
#include <cstdio>
#include <gio/gio.h>
#include <glib-unix.h>

namespace {

constexpr const char* kPath = "/org/gnome/SessionManager";
constexpr const char* kInterface = "org.gnome.SessionManager";
constexpr guint32 kInhibitIdle = 8;
constexpr const char* kXml =
    "<node><interface name='org.gnome.SessionManager'>"
    "<property name='InhibitedActions' type='u' access='read'/>"
    "</interface></node>";

struct Session {
    GDBusConnection* bus = nullptr;
    GMainLoop* loop = nullptr;
    guint32 inhibited = kInhibitIdle;
};

// Prints one line at once (the test reads it while this runs).
void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Answers a read of InhibitedActions with the inhibit held now.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
    if (g_strcmp0(name, "InhibitedActions") == 0) return g_variant_new_uint32(static_cast<Session*>(data)->inhibited);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// Drops the inhibit and tells the bus, as gnome-session does when the
// last idle inhibitor goes.
gboolean release(gpointer data) {
    auto* s = static_cast<Session*>(data);
    s->inhibited = 0;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "InhibitedActions", g_variant_new_uint32(0));
    g_dbus_connection_emit_signal(s->bus, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kInterface, &changed, nullptr), nullptr);
    g_dbus_connection_flush_sync(s->bus, nullptr, nullptr);
    say("released");
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    Session s;
    s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!s.bus) {
        std::fprintf(stderr, "session_manager_standin: no session bus ($DBUS_SESSION_BUS_ADDRESS)\n");
        return 1;
    }
    s.loop = g_main_loop_new(nullptr, FALSE);
    static const GDBusInterfaceVTable vtable = {nullptr, get_property, nullptr, {}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    g_dbus_connection_register_object(s.bus, kPath, info->interfaces[0], &vtable, &s, nullptr, nullptr);
    g_bus_own_name_on_connection(
        s.bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Session*>(data)->loop); }, &s,
        nullptr);
    g_unix_signal_add(SIGUSR1, release, &s);
    g_unix_signal_add(
        SIGTERM, [](gpointer data) -> gboolean { g_main_loop_quit(static_cast<Session*>(data)->loop); return G_SOURCE_REMOVE; },
        &s);
    g_main_loop_run(s.loop);
    g_dbus_node_info_unref(info);
    g_object_unref(s.bus);
    return 0;
}
