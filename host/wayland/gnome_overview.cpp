#include "host/wayland/gnome_overview.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/gnome/Shell";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// How often the property is read again while the Overview closes.
constexpr auto kPoll = std::chrono::milliseconds(10);

// The Shell's OverviewActive; false in *known when it cannot be read.
bool overview_active(GDBusConnection* bus, int timeout_ms, bool* known) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kShell, kShellPath, kProperties, "Get",
                                                  g_variant_new("(ss)", kShell, "OverviewActive"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms,
                                                  nullptr, &error);
    g_clear_error(&error);
    *known = false;
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    bool active = false;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        active = g_variant_get_boolean(value);
        *known = true;
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return active;
}

}  // namespace

bool gnome_session() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    const std::string list = std::string(":") + desktops + ":";
    return list.find(":GNOME:") != std::string::npos || list.find(":GNOME-Classic:") != std::string::npos;
}

bool close_gnome_overview(int timeout_ms) {
    GError* error = nullptr;
    // A connection of our own (not the process's shared one), closed here.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!address) return false;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    g_clear_error(&error);
    if (!bus) return false;
    bool known = false;
    bool closed = !overview_active(bus, timeout_ms, &known) && known;
    if (known && !closed) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kShell, kShellPath, kProperties, "Set",
            g_variant_new("(ssv)", kShell, "OverviewActive", g_variant_new_boolean(FALSE)), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
        g_clear_error(&error);
        if (reply) g_variant_unref(reply);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            closed = !overview_active(bus, timeout_ms, &known) && known;
            if (!closed) std::this_thread::sleep_for(kPoll);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return closed;
}
