#include "host/idle/screensaver_service.h"

#include <vector>

namespace {

constexpr const char* kInterfaceName = "org.freedesktop.ScreenSaver";
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// The interface as desktop screen savers offer it; the service answers
// GetActive, Inhibit and UnInhibit, and everything else with an error.
constexpr const char* kIntrospection =
    "<node>"
    " <interface name='org.freedesktop.ScreenSaver'>"
    "  <method name='Lock'/>"
    "  <method name='SimulateUserActivity'/>"
    "  <method name='GetActive'><arg type='b' direction='out'/></method>"
    "  <method name='GetActiveTime'><arg type='u' direction='out'/></method>"
    "  <method name='GetSessionIdleTime'><arg type='u' direction='out'/></method>"
    "  <method name='SetActive'><arg type='b' direction='in'/><arg type='b' direction='out'/></method>"
    "  <method name='Inhibit'><arg name='application_name' type='s' direction='in'/>"
    "   <arg name='reason_for_inhibit' type='s' direction='in'/><arg name='cookie' type='u' direction='out'/></method>"
    "  <method name='UnInhibit'><arg name='cookie' type='u' direction='in'/></method>"
    "  <method name='Throttle'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='u' direction='out'/></method>"
    "  <method name='UnThrottle'><arg type='u' direction='in'/></method>"
    "  <signal name='ActiveChanged'><arg type='b'/></signal>"
    " </interface>"
    "</node>";

GDBusNodeInfo* introspection() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return info;
}

// Why a call cannot be honoured, in one line for the caller.
std::string refusal(const std::string& method) {
    if (method == "Lock")
        return "quindle is a screen saver, not a screen locker: it cannot lock the screen, and did not";
    return "quindle is a screen saver, not a screen locker: it does not offer " + method;
}

}  // namespace

ScreenSaverService::ScreenSaverService(GDBusConnection* bus, std::function<void(bool)> inhibited)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), inhibited_(std::move(inhibited)) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
            static_cast<ScreenSaverService*>(data)->on_call(invocation, sender, method, parameters);
        },
        nullptr, nullptr, {}};
    // The objects first, so that no call finds the name without them.
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(introspection(), kInterfaceName);
    for (int i = 0; i < 2; ++i)
        objects_[i] = g_dbus_connection_register_object(bus_, kPaths[i], info, &vtable, this, nullptr, nullptr);
    owner_id_ = g_bus_own_name_on_connection(
        bus_, kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<ScreenSaverService*>(data)->on_acquired(); },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<ScreenSaverService*>(data)->on_lost(); },
        this, nullptr);
}

ScreenSaverService::~ScreenSaverService() {
    for (auto& watch : sender_watches_) g_bus_unwatch_name(watch.second);
    if (owner_id_) g_bus_unown_name(owner_id_);
    for (guint id : objects_)
        if (id) g_dbus_connection_unregister_object(bus_, id);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

void ScreenSaverService::on_acquired() { owned_ = true; }

void ScreenSaverService::on_lost() {
    // Someone else has it (or the bus went away): their inhibits are theirs.
    const bool before = inhibited();
    owned_ = false;
    for (auto& watch : sender_watches_) g_bus_unwatch_name(watch.second);
    sender_watches_.clear();
    inhibits_.clear();
    tell(before);
}

void ScreenSaverService::set_active(bool active) {
    if (active == active_) return;
    active_ = active;
    if (!owned_) return;
    for (const char* path : kPaths)
        g_dbus_connection_emit_signal(bus_, nullptr, path, kInterfaceName, "ActiveChanged",
                                      g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
}

void ScreenSaverService::tell(bool before) {
    if (inhibited() != before) inhibited_(inhibited());
}

void ScreenSaverService::drop_sender(const std::string& sender) {
    const bool before = inhibited();
    for (auto it = inhibits_.begin(); it != inhibits_.end();)
        it = it->second.sender == sender ? inhibits_.erase(it) : std::next(it);
    auto watch = sender_watches_.find(sender);
    if (watch != sender_watches_.end()) {
        g_bus_unwatch_name(watch->second);
        sender_watches_.erase(watch);
    }
    tell(before);
}

void ScreenSaverService::on_call(GDBusMethodInvocation* invocation, const gchar* sender, const gchar* method,
                                 GVariant* parameters) {
    const std::string name = method;
    const std::string caller = sender ? sender : "";
    if (name == "GetActive") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active_ ? TRUE : FALSE));
    } else if (name == "Inhibit") {
        const gchar* application = "";
        const gchar* reason = "";
        g_variant_get(parameters, "(&s&s)", &application, &reason);
        const bool before = inhibited();
        const guint32 cookie = next_cookie_++;
        inhibits_[cookie] = Inhibit{caller, application, reason};
        if (!caller.empty() && !sender_watches_.count(caller)) {
            // A caller that leaves the bus (ends, crashes) takes its
            // inhibits with it.
            struct Gone {
                ScreenSaverService* self;
                std::string sender;
            };
            sender_watches_[caller] = g_bus_watch_name_on_connection(
                bus_, caller.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    auto* gone = static_cast<Gone*>(data);
                    gone->self->drop_sender(gone->sender);
                },
                new Gone{this, caller}, [](gpointer data) { delete static_cast<Gone*>(data); });
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
        tell(before);
    } else if (name == "UnInhibit") {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        auto it = inhibits_.find(cookie);
        if (it == inhibits_.end() || it->second.sender != caller) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                ("no inhibit with cookie " + std::to_string(cookie) + " is held by this caller").c_str());
            return;
        }
        const bool before = inhibited();
        inhibits_.erase(it);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        tell(before);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, kNotSupported, refusal(name).c_str());
    }
}
