/*
 * Asks GNOME Shell over D-Bus to close its Overview and waits until it reads back as closed. The
 * bus address comes from the environment, and a private connection carries one read of
 * OverviewActive, a Set to false if it was true, then repeated reads until it turns false or the
 * deadline passes. A read that fails counts as neither open nor closed.
 */
#include "host/wayland/gnome_overview.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/gnome/Shell";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// How often the property is read again while the Overview closes.
constexpr auto kPoll = std::chrono::milliseconds(10);

// Owners of GLib's references.
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;
// A connection of our own: closed, then dropped.
struct ConnectionClose {
    void operator()(GDBusConnection* c) const {
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionClose>;

// The Shell's OverviewActive; false in *known when it cannot be read.
bool overview_active(GDBusConnection* bus, int timeout_ms, bool* known) {
    GError* error = nullptr;
    // The "(v)" reply type makes GLib report any other shape as an error, so child 0 below is
    // always a variant. NO_AUTO_START keeps the bus from launching a Shell for the call.
    const Variant reply(g_dbus_connection_call_sync(bus, kShell, kShellPath, kProperties, "Get",
                                                    g_variant_new("(ss)", kShell, "OverviewActive"),
                                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                    timeout_ms, nullptr, &error));
    g_clear_error(&error);
    *known = false;
    if (!reply) return false;
    const Variant value(g_variant_get_child_value(reply.get(), 0));
    // This returns a reference that the caller owns; the next line takes it over, so both returns
    // below release it.
    GVariant* inner = g_variant_get_variant(value.get());
    const Variant boolean(inner);
    if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) return false;
    *known = true;
    return g_variant_get_boolean(inner);
}

}  // namespace

bool gnome_session() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    // The colons at both ends let a whole entry match wherever it stands: "ubuntu:GNOME" becomes
    // ":ubuntu:GNOME:", while an entry such as "GNOMEX" does not match.
    const std::string list = std::string(":") + desktops + ":";
    return list.find(":GNOME:") != std::string::npos || list.find(":GNOME-Classic:") != std::string::npos;
}

bool close_gnome_overview(int timeout_ms) {
    GError* error = nullptr;
    // The session's bus as the session says it, never one started for us
    // (GLib's autolaunch would start a daemon).
    std::string address;
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) {
        address = env;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) address = "unix:path=" + socket;
    }
    if (address.empty()) return false;
    // A connection of our own (not the process's shared one), closed here.
    const Connection bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    g_clear_error(&error);
    if (!bus) return false;
    bool known = false;
    // The call must stay left of the &&, since it sets known; a failed read also returns false and
    // would otherwise pass for closed.
    bool closed = !overview_active(bus.get(), timeout_ms, &known) && known;
    if (!known || closed) return closed;
    const Variant reply(g_dbus_connection_call_sync(
        bus.get(), kShell, kShellPath, kProperties, "Set",
        g_variant_new("(ssv)", kShell, "OverviewActive", g_variant_new_boolean(FALSE)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error));
    // A refused Set is not returned here: the reads below decide, and the property staying true
    // gives false at the deadline.
    g_clear_error(&error);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        closed = !overview_active(bus.get(), timeout_ms, &known) && known;
        if (!closed) std::this_thread::sleep_for(kPoll);
    }
    return closed;
}
