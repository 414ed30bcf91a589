// A bounded wait for another process to take a name on the session bus:
// the watcher's org.freedesktop.ScreenSaver, left to a locker the session
// starts beside it until that locker had its time to take it.
#ifndef QUINDLE_HOST_IDLE_NAME_WAIT_H
#define QUINDLE_HOST_IDLE_NAME_WAIT_H

#include <functional>
#include <gio/gio.h>

class NameWait {
public:
    // Watches `name` on `bus` for `budget_ms`; when the budget ends and
    // nobody has owned the name meanwhile, calls `unclaimed` once from the
    // main loop.  Once another process owned the name, `unclaimed` is never
    // called (the owner may leave and come back).
    NameWait(GDBusConnection* bus, const char* name, unsigned budget_ms, std::function<void()> unclaimed);
    ~NameWait();
    NameWait(const NameWait&) = delete;
    NameWait& operator=(const NameWait&) = delete;

    // Whether another process has owned the name since the wait began.
    bool claimed() const { return claimed_; }

private:
    // The name has an owner now.
    void on_owned();
    // The budget has ended.
    void on_budget_end();

    std::function<void()> unclaimed_;
    guint watch_ = 0;
    guint timer_ = 0;
    bool claimed_ = false;
};

#endif
