// The session's autostart entries (the XDG autostart folders) that start
// a screen locker which wants org.freedesktop.ScreenSaver for itself and
// ends at once where another process owns that name (light-locker): the
// watcher must leave the name to it, whichever of the two starts first.
#ifndef QUINDLE_HOST_IDLE_AUTOSTART_LOCKER_H
#define QUINDLE_HOST_IDLE_AUTOSTART_LOCKER_H

#include <string>

struct AutostartLocker {
    std::string locker;  // the locker's program name, "" when no entry starts one
    std::string entry;   // the entry's path
};

// The first enabled entry of $XDG_CONFIG_HOME/autostart and then of each
// $XDG_CONFIG_DIRS/autostart that starts such a locker.  An entry shadows
// the entries of the same file name in later folders; an entry is enabled
// unless it is Hidden, switched off (X-GNOME-Autostart-enabled=false), not
// shown in $XDG_CURRENT_DESKTOP (OnlyShowIn, NotShowIn) or its TryExec
// program is missing.
AutostartLocker autostart_locker();

#endif
