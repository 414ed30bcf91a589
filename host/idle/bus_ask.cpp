#include "host/idle/bus_ask.h"

namespace {

// A call to a desktop service gets this long before it counts as failed.
constexpr int kCallTimeoutMs = 10000;

// The boolean in `reply`, unwrapping a variant; false when it holds none.
bool boolean_of(GVariant* reply, bool* value) {
    GVariant* inner = g_variant_get_child_value(reply, 0);
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* held = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = held;
    }
    const bool ok = g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN);
    if (ok) *value = g_variant_get_boolean(inner);
    g_variant_unref(inner);
    return ok;
}

}  // namespace

void ask_bool(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
              GVariant* args, GCancellable* cancel, std::function<void(bool)> answer) {
    g_dbus_connection_call(
        bus, name, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* told = static_cast<std::function<void(bool)>*>(data);
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            bool value = false;
            // A cancelled call fails too: its asker may be gone.
            if (reply && g_variant_n_children(reply) == 1 && boolean_of(reply, &value)) (*told)(value);
            if (reply) g_variant_unref(reply);
            delete told;
        },
        new std::function<void(bool)>(std::move(answer)));
}
