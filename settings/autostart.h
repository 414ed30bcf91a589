// Turning the idle watcher on and off for the session, as the settings
// panel's switch does: the XDG autostart entry that starts
// `quindle --idle` with the session, and the running watcher itself.
#ifndef QUINDLE_SETTINGS_AUTOSTART_H
#define QUINDLE_SETTINGS_AUTOSTART_H

#include <string>
#include <sys/types.h>

// $XDG_CONFIG_HOME/autostart/quindle-idle.desktop (~/.config when
// XDG_CONFIG_HOME is unset, empty or not absolute).
std::string autostart_entry_path();

// The entry's text: Exec is `program` (an absolute path) with --idle.
std::string autostart_entry_text(const std::string& program);

// Writes the entry (atomically, making its folder); false with *error set
// (one line naming the file) when it cannot.
bool write_autostart_entry(const std::string& program, std::string* error);

// Removes the entry; a missing one is no error.  False with *error set
// when it is there and cannot be removed.
bool remove_autostart_entry(std::string* error);

// Starts `program --idle` in a session of its own, so that it outlives
// whoever started it, unless a watcher runs already, and waits, within a
// few seconds, until it holds its lock; false with *error set when it
// cannot be started or ends at once.
bool start_idle_watcher(const std::string& program, std::string* error);

// The running watcher, as its command line (quindle-idle PROGRAM DELAY_MS
// [IDLE_SETTINGS]) tells: pid 0 when none runs.
struct RunningWatcher {
    pid_t pid = 0;
    unsigned delay_ms = 0;         // 0 when its command line does not say
    bool follows_settings = true;  // false: a delay of its own (--timeout)
};
RunningWatcher find_running_watcher();

// Ends the running watcher (SIGTERM) and waits, within a few seconds, until
// it has let go of its lock; true when none runs any more.
bool stop_idle_watcher();

#endif
