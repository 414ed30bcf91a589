// Whether a window can be seen and whether its picture needs drawing
// again, with a wait on both: the render loop sleeps on it while nobody can
// see the window, and in the show's pause until an exposure or a resize
// asks for the picture again.  Free of any window system: a back end says
// what it learns from its events.
#ifndef QUINDLE_PLATFORM_GL_VISIBILITY_H
#define QUINDLE_PLATFORM_GL_VISIBILITY_H

#include "platform/kits/defs.h"

#include <condition_variable>
#include <mutex>

// One look at a window's view.
struct Visibility {
    // Mapped, not wholly covered, on a monitor that is switched on, and not
    // lost.
    bool seen = false;
    // Times the picture has been damaged so far (exposed, or its size
    // changed); a change means it must be drawn again.
    uint64 damage = 0;
    // The window is ending: waits on the view return at once.
    bool stopped = false;
};
inline bool operator==(const Visibility& a, const Visibility& b) {
    return a.seen == b.seen && a.damage == b.damage && a.stopped == b.stopped;
}
inline bool operator!=(const Visibility& a, const Visibility& b) { return !(a == b); }

// A monitor's power level in the DPMS extension's numbers; every level
// but on shows nothing.
enum PowerLevel { kPowerOn = 0, kPowerStandby = 1, kPowerSuspend = 2, kPowerOff = 3 };
// True when a monitor at `level` shows nothing: DPMS is enabled and the
// level is standby, suspend or off.
inline bool power_level_hides(bool dpms_enabled, int level) { return dpms_enabled && level != kPowerOn; }

class VisibilityState {
public:
    // Any thread: the window can (or cannot) be seen now.
    void SetSeen(bool seen);
    // Any thread: the picture needs drawing again.
    void Damage();
    // Any thread: the window is ending; for good.
    void Stop();

    Visibility Now() const;
    // Sleeps until the view differs from `known` or the clock (system_time)
    // reaches `deadline` (0: no deadline); returns the view then.
    Visibility WaitForChange(const Visibility& known, bigtime_t deadline = 0) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    Visibility view_;
};

#endif
