// Idle notifications of GNOME's mutter through org.gnome.Mutter.IdleMonitor
// on the session bus: a watch that fires after the delay of quiet (never
// while gnome-session holds an idle inhibit), then one that fires on the
// next input.
#ifndef QUINDLE_HOST_IDLE_IDLE_MUTTER_H
#define QUINDLE_HOST_IDLE_IDLE_MUTTER_H

#include "host/idle/idle_source.h"

#include <gio/gio.h>
#include <string>

class MutterIdle : public IdleSource {
public:
    // The name mutter's idle monitor takes on the session bus.
    static constexpr const char* kBusName = "org.gnome.Mutter.IdleMonitor";

    // Uses `bus`, on which kBusName has an owner.
    explicit MutterIdle(GDBusConnection* bus);
    ~MutterIdle() override;
    MutterIdle(const MutterIdle&) = delete;
    MutterIdle& operator=(const MutterIdle&) = delete;

    std::string name() const override { return kBusName; }
    bool start(unsigned delay_ms, const IdleEvents& events, std::string* error) override;
    void restart(unsigned delay_ms) override;

private:
    // Adds a watch by calling `method` with `args`; 0 (and *error set) on
    // failure.
    guint32 add_watch(const char* method, GVariant* args, std::string* error);
    void remove_watch(guint32* id);
    void on_fired(guint32 id);

    GDBusConnection* bus_;
    IdleEvents events_;
    guint32 idle_watch_ = 0, active_watch_ = 0;
    guint signal_ = 0;     // the WatchFired subscription
    guint owner_ = 0;      // the watch of kBusName's owner
    bool idle_ = false;
};

#endif
