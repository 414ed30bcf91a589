// A desktop's locker as its screen-saver service on the session bus tells
// of it: org.gnome.ScreenSaver (GNOME's shield) or, where another process
// than this one owns it, org.freedesktop.ScreenSaver (KDE's locker), each
// with GetActive and ActiveChanged.
#ifndef QUINDLE_HOST_IDLE_SCREENSAVER_LOCK_H
#define QUINDLE_HOST_IDLE_SCREENSAVER_LOCK_H

#include <functional>
#include <gio/gio.h>
#include <string>

class ScreenSaverLock {
public:
    // The services watched, by bus name, object path and interface.
    struct Service {
        const char* name;
        const char* path;
        const char* interface;
    };
    static constexpr Service kGnome = {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"};
    static constexpr Service kFreedesktop = {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             "org.freedesktop.ScreenSaver"};

    // Follows `service` on `bus` for as long as the object lives; `locked`
    // is called from the main loop whenever the service's state changes
    // (false when its owner leaves).  This connection's own service (the
    // watcher's org.freedesktop.ScreenSaver) is not followed.
    ScreenSaverLock(GDBusConnection* bus, const Service& service, std::function<void(bool)> locked);
    ~ScreenSaverLock();
    ScreenSaverLock(const ScreenSaverLock&) = delete;
    ScreenSaverLock& operator=(const ScreenSaverLock&) = delete;

private:
    // The service's owner is now `owner` ("" none).
    void owner_changed(const std::string& owner);
    // Tells `locked` of `active` when it differs from what it was told.
    void set(bool active);
    void on_active_changed(const gchar* sender, GVariant* parameters);

    GDBusConnection* bus_;
    Service service_;
    std::function<void(bool)> locked_;
    GCancellable* cancel_;
    std::string owner_;  // the unique name followed, "" none
    guint name_watch_ = 0;
    guint signal_ = 0;
    bool active_ = false;
};

#endif
