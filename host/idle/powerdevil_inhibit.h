// KDE's inhibits as PowerDevil's policy agent
// (org.kde.Solid.PowerManagement.PolicyAgent on the session bus) holds
// them: where it runs, an inhibition of the screen's idleness -- KDE's
// org.freedesktop.ScreenSaver passes a video player's Inhibit on to it --
// holds the show off.
#ifndef QUINDLE_HOST_IDLE_POWERDEVIL_INHIBIT_H
#define QUINDLE_HOST_IDLE_POWERDEVIL_INHIBIT_H

#include <functional>
#include <gio/gio.h>

class PowerDevilInhibit {
public:
    static constexpr const char* kBusName = "org.kde.Solid.PowerManagement.PolicyAgent";

    // Follows the policy agent on `bus` for as long as the object lives;
    // `inhibited` is called from the main loop whenever its screen
    // inhibition comes or goes (false when it leaves the bus).
    PowerDevilInhibit(GDBusConnection* bus, std::function<void(bool)> inhibited);
    ~PowerDevilInhibit();
    PowerDevilInhibit(const PowerDevilInhibit&) = delete;
    PowerDevilInhibit& operator=(const PowerDevilInhibit&) = delete;

    // For the bus callbacks: asks the agent again (it is there, or its
    // inhibitions changed); the agent left.
    void ask();
    void gone();

private:
    // Tells `inhibited` of `now` when it differs from what it was told.
    void set(bool now);

    GDBusConnection* bus_;
    std::function<void(bool)> inhibited_;
    GCancellable* cancel_;
    guint name_watch_ = 0;
    guint signal_ = 0;
    bool present_ = false;
    bool inhibited_now_ = false;
};

#endif
