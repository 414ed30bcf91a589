// Idle notifications of a Wayland compositor: ext_idle_notifier_v1 where
// it offers it, else org_kde_kwin_idle.  The compositor counts the delay
// and honours the idle inhibitors of its clients (a video player's).
#ifndef QUINDLE_HOST_IDLE_IDLE_WAYLAND_H
#define QUINDLE_HOST_IDLE_IDLE_WAYLAND_H

#include "host/idle/idle_source.h"

#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

class WaylandIdle : public IdleSource {
public:
    // Connects to the compositor $WAYLAND_DISPLAY names and looks for its
    // seat and idle protocols; ok() tells whether it offers one (*error
    // says what is missing).
    explicit WaylandIdle(std::string* error);
    ~WaylandIdle() override;

    bool ok() const { return display_ != nullptr; }
    std::string name() const override;
    bool start(unsigned delay_ms, const IdleEvents& events, std::string* error) override;
    void restart(unsigned delay_ms) override;

    // For the registry listener.
    void on_global(wl_registry* registry, uint32_t id, const char* interface, uint32_t version);

private:
    // Asks for a notification after `delay_ms` of quiet, dropping any
    // earlier one.
    void watch(unsigned delay_ms);
    void drop_watch();
    // Reads and dispatches the compositor's events; tells lost() when the
    // connection is gone.
    void dispatch();

    std::string display_name_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* ext_notifier_ = nullptr;
    ext_idle_notification_v1* ext_notification_ = nullptr;
    org_kde_kwin_idle* kde_idle_ = nullptr;
    org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
    IdleEvents events_;
    unsigned watch_ = 0;  // the GLib watch of the connection
    bool idle_ = false;

    friend struct WaylandIdleListeners;
};

#endif
