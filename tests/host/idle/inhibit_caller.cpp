// A video player's stand-in: inhibits idleness through
// org.freedesktop.ScreenSaver on the session bus, prints "inhibited", and
// holds the inhibit until SIGTERM (then it calls UnInhibit, prints
// "released" and exits with status 0) or until it is killed.
// With `--own NAME` it takes the bus name NAME instead (another screen
// saver's stand-in), prints "owned" and holds it until SIGTERM.
#include <csignal>
#include <cstdio>
#include <gio/gio.h>
#include <string>

int main(int argc, char** argv) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "inhibit_caller: no session bus: %s\n", error->message);
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--own") {
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", argv[2], 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        guint32 result = 0;
        if (owned) g_variant_get(owned, "(u)", &result);
        if (result != 1) {
            std::fprintf(stderr, "inhibit_caller: cannot own %s\n", argv[2]);
            return 1;
        }
        g_variant_unref(owned);
        std::printf("owned\n");
        std::fflush(stdout);
        int sig = 0;
        sigwait(&term, &sig);
        g_object_unref(bus);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit",
        g_variant_new("(ss)", "inhibit_caller", "playing a video"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "inhibit_caller: Inhibit failed: %s\n", error->message);
        return 1;
    }
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    std::printf("inhibited %u\n", cookie);
    std::fflush(stdout);
    int sig = 0;
    sigwait(&term, &sig);
    reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", cookie),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "inhibit_caller: UnInhibit failed: %s\n", error->message);
        return 1;
    }
    g_variant_unref(reply);
    std::printf("released\n");
    std::fflush(stdout);
    g_object_unref(bus);
    return 0;
}
