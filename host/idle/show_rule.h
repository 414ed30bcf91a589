// When the idle watcher may start a show and when it must end one, apart
// from where the news comes from: the desktop's idle source (idle,
// active), inhibitors (the watcher's own service, PowerDevil), lockers
// (logind, GNOME's and KDE's screen savers), the stored delay, the user's
// activity as an application reports it, and the show itself.
#ifndef QUINDLE_HOST_IDLE_SHOW_RULE_H
#define QUINDLE_HOST_IDLE_SHOW_RULE_H

class ShowRule {
public:
    enum class Event {
        Idle,          // the user has been quiet for the delay
        Active,        // the desktop saw input after Idle
        UserActivity,  // an application says the user is there
        InhibitOn,     // an inhibitor (by its holder bit) holds idleness off
        InhibitOff,
        LockOn,  // a locker (by its holder bit) says the session is locked
        LockOff,
        DelayChanged,  // the delay is a new one
        ShowEnded,     // the show ended by itself (or could not start)
    };
    // What the watcher has to do, as bits of the answer to on().
    enum Action : unsigned {
        kNothing = 0,
        kStartShow = 1u << 0,
        kEndShow = 1u << 1,
        kRestartDelay = 1u << 2,  // count the delay afresh from now
    };

    // Takes `event` (for the inhibit and lock events, from the holder
    // `holder`, 0 to 31) and returns the actions it calls for.  A show
    // the answer ends counts as ended; one it starts as running.
    unsigned on(Event event, unsigned holder = 0);

    bool showing() const { return showing_; }
    bool inhibited() const { return inhibits_ != 0; }
    bool locked() const { return locks_ != 0; }

private:
    // Starts the show unless one runs or something holds it off.
    unsigned maybe_start();
    // Ends a running show.
    unsigned end();

    bool showing_ = false;
    unsigned inhibits_ = 0;  // a bit per holder
    unsigned locks_ = 0;     // a bit per holder
};

#endif
