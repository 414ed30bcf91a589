// The session's lock as logind (org.freedesktop.login1 on the system bus)
// tells of it: the session found by $XDG_SESSION_ID, else by this
// process, its Lock and Unlock signals and its LockedHint property.
// Without a system bus or logind there is nothing to follow, and that is
// no error.
#ifndef QUINDLE_HOST_IDLE_SESSION_LOCK_H
#define QUINDLE_HOST_IDLE_SESSION_LOCK_H

#include <functional>
#include <gio/gio.h>
#include <string>

class SessionLock {
public:
    // Connects to the system bus and finds the session (the answers come
    // to the main loop);
    // `locked` is called from the main loop whenever the session's lock
    // changes (and once at the start when it is locked).
    explicit SessionLock(std::function<void(bool)> locked);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    // For the asynchronous steps.
    void on_session(const std::string& path);
    void on_signal(const gchar* interface, const gchar* member, GVariant* parameters);
    // Asks logind for the session by this process, the way without
    // $XDG_SESSION_ID.
    void find_by_pid();

private:
    // Asks for the session on the system bus `bus` (taken over).
    void on_bus(GDBusConnection* bus);
    // Tells `locked` of `locked_now` when it differs from what it was told.
    void set(bool locked_now);

    std::function<void(bool)> locked_;
    GCancellable* cancel_;
    GDBusConnection* bus_ = nullptr;
    std::string session_;
    guint signal_ = 0;
    bool locked_now_ = false;
};

#endif
