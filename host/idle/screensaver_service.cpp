/*
 * Serves the screen-saver interface at two paths and keeps its callers' inhibits. Calls come in
 * through on_call(); inhibits_ maps each cookie to what is kept of that inhibit, while callers_
 * counts inhibits per sender and holds the watch on that sender. The two maps must change
 * together, as they do in Inhibit, UnInhibit, a caller's departure and the loss of the name. Code
 * that changes inhibits_ reads inhibited() first and hands it to tell() afterwards, so that the
 * callback runs just on the step between none and some.
 */
#include "host/idle/screensaver_service.h"

#include <cstring>
#include <malloc.h>

namespace {

constexpr const char* kInterfaceName = "org.freedesktop.ScreenSaver";
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// The interface as desktop screen savers offer it; the service answers
// GetActive, Inhibit, UnInhibit and SimulateUserActivity, and everything
// else with an error.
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

// Parsed on the first call and never freed: both paths register with this one description.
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

// What is kept of `text` (valid UTF-8, as every D-Bus string is): its
// first kMaxTextBytes bytes at most, cut where a character starts.
std::string kept_text(const char* text) {
    constexpr std::size_t kMax = ScreenSaverService::kMaxTextBytes;
    // Looks at most one byte past the bound, so a huge text is not read to its end. That extra
    // byte tells a text of exactly 256 bytes, which is kept whole, from a longer one.
    std::size_t length = strnlen(text, kMax + 1);
    if (length > kMax) {
        // UTF-8 continuation bytes have the form 10xxxxxx. With a two-byte character at bytes 255
        // and 256, text[256] is a continuation byte, so length steps back to 255, where the
        // character starts, and the whole character is left out.
        length = kMax;
        // text[length] is the first byte left out: back to where its
        // character starts.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    return std::string(text, length);
}

// Hands the heap's free memory back to the system: the allocator keeps
// what freed inhibits and their messages took (in the bus thread's arena
// too) for the process's next allocations otherwise.
void give_memory_back() {
#ifdef __GLIBC__
    // The 0 asks for no spare room to be kept at the top of the heap; with another C library than
    // glibc the function does nothing.
    malloc_trim(0);
#endif
}

}  // namespace

ScreenSaverService::ScreenSaverService(GDBusConnection* bus, std::function<void(bool)> inhibited,
                                       std::function<void()> user_activity)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      inhibited_(std::move(inhibited)),
      user_activity_(std::move(user_activity)) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
            static_cast<ScreenSaverService*>(data)->on_call(invocation, sender, method, parameters);
        },
        nullptr, nullptr, {}};
    // The objects first, so that no call finds the name without them.
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(introspection(), kInterfaceName);
    // Both paths lead to the same object, so clients of either share one set of inhibits and
    // bounds.
    for (int i = 0; i < 2; ++i)
        objects_[i] = g_dbus_connection_register_object(bus_, kPaths[i], info, &vtable, this, nullptr, nullptr);
    // When the name is taken, DO_NOT_QUEUE makes the request fail instead of waiting, and
    // on_lost() runs without an on_acquired() before it.
    owner_id_ = g_bus_own_name_on_connection(
        bus_, kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<ScreenSaverService*>(data)->on_acquired(); },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<ScreenSaverService*>(data)->on_lost(); },
        this, nullptr);
}

ScreenSaverService::~ScreenSaverService() {
    // Each watch's record points to this object, so the watches must not outlive it.
    for (auto& caller : callers_)
        if (caller.second.watch) g_bus_unwatch_name(caller.second.watch);
    if (owner_id_) g_bus_unown_name(owner_id_);
    for (guint id : objects_)
        if (id) g_dbus_connection_unregister_object(bus_, id);
    // Blocks until messages still queued on the connection, such as a last ActiveChanged, are
    // written to the bus.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

void ScreenSaverService::on_acquired() { owned_ = true; }

void ScreenSaverService::on_lost() {
    // Someone else has it (or the bus went away): their inhibits are theirs.
    const bool before = inhibited();
    owned_ = false;
    // Unwatched here and not through forget_caller(), which erases from the map being walked and
    // would trim the heap once per caller.
    for (auto& caller : callers_)
        if (caller.second.watch) g_bus_unwatch_name(caller.second.watch);
    callers_.clear();
    inhibits_.clear();
    give_memory_back();
    // The maps are empty by now, so the callback gets false if an inhibit was held before and is
    // not called otherwise.
    tell(before);
}

void ScreenSaverService::set_active(bool active) {
    if (active == active_) return;
    // Recorded even while the name is not owned, since GetActive answers from it; just the signal
    // is withheld then.
    active_ = active;
    if (!owned_) return;
    for (const char* path : kPaths)
        g_dbus_connection_emit_signal(bus_, nullptr, path, kInterfaceName, "ActiveChanged",
                                      g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
}

std::vector<ScreenSaverService::Kept> ScreenSaverService::kept() const {
    std::vector<Kept> out;
    // The order is the map's, by cookie, and cookies count up from 1.
    for (const auto& inhibit : inhibits_) out.push_back(inhibit.second);
    return out;
}

void ScreenSaverService::tell(bool before) {
    // With one inhibit held, a second one calls nothing (true before and after); when both end,
    // the callback gets false once, at the last.
    if (inhibited() != before) inhibited_(inhibited());
}

void ScreenSaverService::forget_caller(std::map<std::string, Caller>::iterator caller) {
    if (caller->second.watch) g_bus_unwatch_name(caller->second.watch);
    callers_.erase(caller);
    give_memory_back();
}

void ScreenSaverService::drop_sender(const std::string& sender) {
    const bool before = inhibited();
    // One sender may hold several cookies, so the whole map is walked; erase() returns the entry
    // after the removed one, which keeps the iterator valid.
    for (auto it = inhibits_.begin(); it != inhibits_.end();)
        it = it->second.sender == sender ? inhibits_.erase(it) : std::next(it);
    auto caller = callers_.find(sender);
    // `sender` is the string in the watch's Gone record, which unwatching may free, so it must not
    // be read after this call.
    if (caller != callers_.end()) forget_caller(caller);
    tell(before);
}

void ScreenSaverService::inhibit(GDBusMethodInvocation* invocation, const std::string& sender, GVariant* parameters) {
    auto caller = callers_.find(sender);
    const std::size_t held = caller == callers_.end() ? 0 : caller->second.inhibits;
    // Both bounds are checked before anything changes, so a refused call uses up no cookie and
    // leaves no entry or watch. A caller's 65th inhibit finds held at 64 and is refused.
    if (held >= kMaxInhibitsPerCaller) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, kLimitsExceeded,
            ("this caller holds " + std::to_string(held) +
             " inhibits, as many as one caller may hold: UnInhibit one before the next")
                .c_str());
        return;
    }
    if (inhibits_.size() >= kMaxInhibits) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, kLimitsExceeded,
            (std::to_string(inhibits_.size()) + " inhibits are held, as many as the service keeps for all callers")
                .c_str());
        return;
    }
    const gchar* application = "";
    const gchar* reason = "";
    // "&s" borrows the strings from `parameters`; kept_text() makes the copies that outlive the
    // call.
    g_variant_get(parameters, "(&s&s)", &application, &reason);
    const bool before = inhibited();
    const guint32 cookie = next_cookie_++;
    inhibits_[cookie] = Kept{sender, kept_text(application), kept_text(reason)};
    if (caller == callers_.end()) {
        // A caller that leaves the bus (ends, crashes) takes its inhibits
        // with it.
        struct Gone {
            ScreenSaverService* self;
            std::string sender;
        };
        caller = callers_.emplace(sender, Caller{}).first;
        // An empty sender (on_call() got null) has no name to watch; its inhibits end through
        // UnInhibit or the loss of the name.
        if (!sender.empty())
            caller->second.watch = g_bus_watch_name_on_connection(
                bus_, sender.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    // Runs too when the sender had left before the watch began, for GLib reports a
                    // name without an owner at the start as vanished.
                    auto* gone = static_cast<Gone*>(data);
                    gone->self->drop_sender(gone->sender);
                },
                new Gone{this, sender}, [](gpointer data) { delete static_cast<Gone*>(data); });
    }
    ++caller->second.inhibits;
    // The cookie is sent before tell(), so the caller's answer does not wait for what the callback
    // does.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    tell(before);
}

void ScreenSaverService::on_call(GDBusMethodInvocation* invocation, const gchar* sender, const gchar* method,
                                 GVariant* parameters) {
    const std::string name = method;
    const std::string caller = sender ? sender : "";
    if (name == "GetActive") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active_ ? TRUE : FALSE));
    } else if (name == "Inhibit") {
        inhibit(invocation, caller, parameters);
    } else if (name == "UnInhibit") {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        auto it = inhibits_.find(cookie);
        // Cookies count up across all callers, so a number does not show whose it is; comparing
        // the sender lets a caller end its own inhibits alone.
        if (it == inhibits_.end() || it->second.sender != caller) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                ("no inhibit with cookie " + std::to_string(cookie) + " is held by this caller").c_str());
            return;
        }
        const bool before = inhibited();
        inhibits_.erase(it);
        auto holder = callers_.find(caller);
        // At 0 the entry and its watch go, and `holder` is invalid from then on; a later Inhibit
        // from the same caller makes both anew.
        if (holder != callers_.end() && --holder->second.inhibits == 0) forget_caller(holder);
        // Null gives an empty reply, as UnInhibit has no out arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        tell(before);
    } else if (name == "SimulateUserActivity") {
        // As though the user had touched a key: the reply first, for the
        // show's end may take a moment.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        user_activity_();
    } else {
        // Methods the introspection lists but no branch handles, such as Lock or Throttle, end
        // here; GLib itself rejects unlisted ones.
        g_dbus_method_invocation_return_dbus_error(invocation, kNotSupported, refusal(name).c_str());
    }
}
