/*
 * Keeps one yes or no, whether the agent reports an inhibition, in step with the bus. The change
 * signal and the agent's appearance both just trigger a fresh HasInhibition question; its answer
 * arrives later and goes through set(), which passes on changes alone. The agent's leaving counts
 * as no inhibition.
 */
#include "host/idle/powerdevil_inhibit.h"

#include "host/idle/bus_ask.h"

namespace {

constexpr const char* kPath = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr const char* kInterface = "org.kde.Solid.PowerManagement.PolicyAgent";
// The agent's policy for the screen's settings and idleness.
constexpr guint32 kChangeScreenSettings = 4;

}  // namespace

PowerDevilInhibit::PowerDevilInhibit(GDBusConnection* bus, std::function<void(bool)> inhibited)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), inhibited_(std::move(inhibited)), cancel_(g_cancellable_new()) {
    signal_ = g_dbus_connection_signal_subscribe(
        bus_, kBusName, kInterface, "InhibitionsChanged", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
            static_cast<PowerDevilInhibit*>(data)->ask();
        },
        this, nullptr);
    name_watch_ = g_bus_watch_name_on_connection(
        bus_, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<PowerDevilInhibit*>(data)->ask(); },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<PowerDevilInhibit*>(data)->gone(); }, this,
        nullptr);
}

PowerDevilInhibit::~PowerDevilInhibit() {
    // Questions still out have callbacks that capture this object, so they are cancelled before
    // anything else goes.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (name_watch_) g_bus_unwatch_name(name_watch_);
    if (signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
    g_object_unref(bus_);
}

void PowerDevilInhibit::ask() {
    present_ = true;
    ask_bool(bus_, kBusName, kPath, kInterface, "HasInhibition", g_variant_new("(u)", kChangeScreenSettings), cancel_,
             [this](bool has) {
                 // An answer can arrive after gone() ran; taking it then would leave the show held
                 // off by an agent that is no longer there.
                 if (present_) set(has);
             });
}

void PowerDevilInhibit::gone() {
    present_ = false;
    set(false);
}

void PowerDevilInhibit::set(bool now) {
    if (now == inhibited_now_) return;
    inhibited_now_ = now;
    inhibited_(now);
}
