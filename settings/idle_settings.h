// The host's own idle settings, beside the module's settings file (which
// the module alone reads): whether the watcher starts with the session,
// and its delay in minutes.  Saved under the same rules as the module's
// settings (settings/settings.h); a show under XScreenSaver never reads
// them.
//
//     bool StartWhenIdle = true
//     int32 IdleMinutes = 4
#ifndef QUINDLE_SETTINGS_IDLE_SETTINGS_H
#define QUINDLE_SETTINGS_IDLE_SETTINGS_H

#include <string>

constexpr int kIdleMinutesMin = 1;
constexpr int kIdleMinutesMax = 60;
// Four minutes: the cube shows before GNOME blanks the screen at its
// default of five.
constexpr int kIdleMinutesDefault = 4;

struct IdleSettings {
    bool start_when_idle = false;
    int minutes = kIdleMinutesDefault;
};

// The file: "idle" beside `settings_file` (the module's settings file).
std::string idle_settings_path(const std::string& settings_file);

// Reads the file at `path`; a missing file gives the defaults.  A field of
// another type counts as absent and a delay out of range is clamped into
// it, each said in one line on standard error, as is an unreadable file
// (the defaults then).
IdleSettings load_idle_settings(const std::string& path);

// Saves `settings` into the file at `path` (keeping any other line of it);
// false when it could not be written, with one line saying why in *error
// when it is given, else on standard error.
bool save_idle_settings(const std::string& path, const IdleSettings& settings, std::string* error = nullptr);

#endif
