// logind's stand-in on a test's private system bus ($DBUS_SYSTEM_BUS_ADDRESS),
// as much of it as a screen locker beside the watcher asks for: owns
// org.freedesktop.login1, whose Manager finds one session (GetSession of
// any id, GetSessionByPID of any process) with the properties Id, Active
// and LockedHint; SetLockedHint is printed ("locked-hint true"); prints
// "ready" once it owns the name; SIGTERM ends it.
#include <csignal>
#include <cstdio>
#include <gio/gio.h>
#include <glib-unix.h>

namespace {

constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";
constexpr const char* kXml =
    "<node>"
    "<interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSession'><arg name='id' type='s' direction='in'/>"
    "<arg name='session' type='o' direction='out'/></method>"
    "<method name='GetSessionByPID'><arg name='pid' type='u' direction='in'/>"
    "<arg name='session' type='o' direction='out'/></method>"
    "</interface>"
    "<interface name='org.freedesktop.login1.Session'>"
    "<method name='SetLockedHint'><arg name='locked' type='b' direction='in'/></method>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Active' type='b' access='read'/>"
    "<property name='LockedHint' type='b' access='read'/>"
    "<signal name='Lock'/><signal name='Unlock'/>"
    "</interface>"
    "</node>";

struct Logind {
    GMainLoop* loop = nullptr;
    bool locked_hint = false;
};

// Prints one line at once (the test reads it while this runs).
void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Answers the Manager's and the session's methods.
void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
          GDBusMethodInvocation* invocation, gpointer data) {
    auto* l = static_cast<Logind*>(data);
    if (g_strcmp0(method, "SetLockedHint") == 0) {
        gboolean locked = FALSE;
        g_variant_get(args, "(b)", &locked);
        l->locked_hint = locked;
        say(locked ? "locked-hint true" : "locked-hint false");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
}

// Answers a read of the session's properties.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
    if (g_strcmp0(name, "Id") == 0) return g_variant_new_string("c1");
    if (g_strcmp0(name, "Active") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "LockedHint") == 0) return g_variant_new_boolean(static_cast<Logind*>(data)->locked_hint);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

}  // namespace

int main() {
    Logind l;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) {
        std::fprintf(stderr, "logind_standin: no system bus ($DBUS_SYSTEM_BUS_ADDRESS)\n");
        return 1;
    }
    l.loop = g_main_loop_new(nullptr, FALSE);
    static const GDBusInterfaceVTable vtable = {call, get_property, nullptr, {}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    g_dbus_connection_register_object(bus, kManagerPath, info->interfaces[0], &vtable, &l, nullptr, nullptr);
    g_dbus_connection_register_object(bus, kSessionPath, info->interfaces[1], &vtable, &l, nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Logind*>(data)->loop); }, &l,
        nullptr);
    g_unix_signal_add(
        SIGTERM, [](gpointer data) -> gboolean { g_main_loop_quit(static_cast<Logind*>(data)->loop); return G_SOURCE_REMOVE; },
        &l);
    g_main_loop_run(l.loop);
    g_dbus_node_info_unref(info);
    g_object_unref(bus);
    return 0;
}
