// org.freedesktop.ScreenSaver on the session bus, taken only where nobody
// owns it (as an X11 screen saver does): video players' Inhibit and
// UnInhibit (an inhibit ends with its caller, too), GetActive and
// ActiveChanged while the show runs, and a D-Bus error for Lock and every
// other call a screen saver that is not a locker cannot honour.
#ifndef QUINDLE_HOST_IDLE_SCREENSAVER_SERVICE_H
#define QUINDLE_HOST_IDLE_SCREENSAVER_SERVICE_H

#include <functional>
#include <gio/gio.h>
#include <map>
#include <string>

class ScreenSaverService {
public:
    static constexpr const char* kBusName = "org.freedesktop.ScreenSaver";
    // The error every call the service cannot honour gets.
    static constexpr const char* kNotSupported = "org.freedesktop.DBus.Error.NotSupported";

    // Asks for kBusName on `bus` unless someone owns it (never queues for
    // it, never takes it over); `inhibited` is called from the main loop
    // whenever the first inhibit comes or the last one ends.
    ScreenSaverService(GDBusConnection* bus, std::function<void(bool)> inhibited);
    // Gives the name and the objects back.
    ~ScreenSaverService();
    ScreenSaverService(const ScreenSaverService&) = delete;
    ScreenSaverService& operator=(const ScreenSaverService&) = delete;

    // Whether the name is ours (after the bus answered).
    bool owned() const { return owned_; }
    bool inhibited() const { return !inhibits_.empty(); }
    // Tells the service (and, with ActiveChanged, its clients) whether the
    // show runs.
    void set_active(bool active);

    // For the bus callbacks.
    void on_call(GDBusMethodInvocation* invocation, const gchar* sender, const gchar* method, GVariant* parameters);
    void on_acquired();
    void on_lost();

private:
    struct Inhibit {
        std::string sender, application, reason;
    };
    // Ends every inhibit `sender` holds (it left the bus).
    void drop_sender(const std::string& sender);
    // Calls inhibited_ when inhibited() changed from `before`.
    void tell(bool before);

    GDBusConnection* bus_;
    std::function<void(bool)> inhibited_;
    guint owner_id_ = 0;
    guint objects_[2] = {0, 0};  // /org/freedesktop/ScreenSaver and /ScreenSaver
    bool owned_ = false;
    bool active_ = false;
    guint32 next_cookie_ = 1;
    std::map<guint32, Inhibit> inhibits_;
    std::map<std::string, guint> sender_watches_;  // a watch of each inhibiting caller
};

#endif
