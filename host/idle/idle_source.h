// The watcher's view of the desktop's idle notifications: one source a
// desktop (mutter's IdleMonitor, the Wayland idle protocols, the X server's
// SYNC and MIT-SCREEN-SAVER extensions), each telling when the user has been quiet for the
// delay and when input came again.
#ifndef QUINDLE_HOST_IDLE_IDLE_SOURCE_H
#define QUINDLE_HOST_IDLE_IDLE_SOURCE_H

#include <functional>
#include <string>

// What a source tells the watcher.  Each is called from the main loop;
// `locked` may be empty (a source checks before calling it).
struct IdleEvents {
    std::function<void()> idle;                     // quiet for the delay
    std::function<void()> active;                   // input after idle()
    std::function<void(const std::string&)> lost;   // the desktop went away (one line)
    // The desktop's own screen saver went on (true), which screen lockers
    // act on, or off again (false).
    std::function<void(bool)> locked;
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // What the source is, for messages ("org_kde_kwin_idle").
    virtual std::string name() const = 0;
    // Starts telling `events` about `delay_ms` of quiet; false with *error
    // set (one line) when the desktop refuses.
    virtual bool start(unsigned delay_ms, const IdleEvents& events, std::string* error) = 0;
    // Counts the delay afresh from now with `delay_ms` (a new delay, or the
    // end of an inhibition): idle() comes once the user has been quiet that
    // long from now on.
    virtual void restart(unsigned delay_ms) = 0;
    // Whether the desktop itself holds idleness off for the watcher's own
    // inhibitors (the X server's screen-saver suspension); false when the
    // watcher has to ignore idle() itself while inhibited.
    virtual bool set_inhibited(bool) { return false; }
};

#endif
