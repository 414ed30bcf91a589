// org.freedesktop.ScreenSaver on the session bus, taken only where nobody
// owns it (as an X11 screen saver does): video players' Inhibit and
// UnInhibit (an inhibit ends with its caller, too), SimulateUserActivity
// as the user's own activity, GetActive and ActiveChanged while the show
// runs, and a D-Bus error for Lock and every other call a screen saver
// that is not a locker cannot honour.  What a caller can make the service
// hold is bounded: a few hundred bytes of each inhibit's texts, and a
// number of inhibits per caller and in all.
#ifndef QUINDLE_HOST_IDLE_SCREENSAVER_SERVICE_H
#define QUINDLE_HOST_IDLE_SCREENSAVER_SERVICE_H

#include <cstddef>
#include <functional>
#include <gio/gio.h>
#include <map>
#include <string>
#include <vector>

class ScreenSaverService {
public:
    static constexpr const char* kBusName = "org.freedesktop.ScreenSaver";
    // The error every call the service cannot honour gets.
    static constexpr const char* kNotSupported = "org.freedesktop.DBus.Error.NotSupported";
    // The error of an Inhibit past one of the bounds below.
    static constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
    // What is kept of an inhibit's application name and of its reason, in
    // bytes (cut at a character's boundary).
    static constexpr std::size_t kMaxTextBytes = 256;
    // The inhibits one caller may hold at once, and all callers together.
    static constexpr std::size_t kMaxInhibitsPerCaller = 64;
    static constexpr std::size_t kMaxInhibits = 1024;

    // Asks for kBusName on `bus` unless someone owns it (never queues for
    // it, never takes it over).  From the main loop, `inhibited` is called
    // whenever the first inhibit comes or the last one ends, and
    // `user_activity` when a client says the user is active
    // (SimulateUserActivity).
    ScreenSaverService(GDBusConnection* bus, std::function<void(bool)> inhibited,
                       std::function<void()> user_activity);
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

    // What is kept of an inhibit: who holds it and why.
    struct Kept {
        std::string sender, application, reason;
    };
    // The inhibits held now, oldest first.
    std::vector<Kept> kept() const;

    // For the bus callbacks.
    void on_call(GDBusMethodInvocation* invocation, const gchar* sender, const gchar* method, GVariant* parameters);
    void on_acquired();
    void on_lost();

private:
    // A caller that holds inhibits: how many, and the watch that tells
    // when it leaves the bus.
    struct Caller {
        std::size_t inhibits = 0;
        guint watch = 0;
    };
    // Answers Inhibit(application, reason) from `sender`.
    void inhibit(GDBusMethodInvocation* invocation, const std::string& sender, GVariant* parameters);
    // Ends every inhibit `sender` holds (it left the bus).
    void drop_sender(const std::string& sender);
    // Forgets `sender`, which holds no inhibit any more, and gives the
    // memory its inhibits took back to the system.
    void forget_caller(std::map<std::string, Caller>::iterator caller);
    // Calls inhibited_ when inhibited() changed from `before`.
    void tell(bool before);

    GDBusConnection* bus_;
    std::function<void(bool)> inhibited_;
    std::function<void()> user_activity_;
    guint owner_id_ = 0;
    guint objects_[2] = {0, 0};  // /org/freedesktop/ScreenSaver and /ScreenSaver
    bool owned_ = false;
    bool active_ = false;
    guint32 next_cookie_ = 1;
    std::map<guint32, Kept> inhibits_;
    std::map<std::string, Caller> callers_;
};

#endif
