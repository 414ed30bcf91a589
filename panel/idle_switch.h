// The host's own row of the settings panel, below the module's view: a
// switch "Start when idle" and "after N minutes" (1 to 60), with a line
// under it for what the user must know.  The switch shows what will
// happen: it is on while a watcher runs or the stored setting starts one
// with the session.  Switching on writes the XDG autostart entry, starts
// the watcher and saves it; switching off saves it, removes the entry and
// ends the running watcher, one started by hand too (the line under the
// switch says so while one runs).  When a step fails, what it did is undone,
// the switch goes back and the line says why.  A new delay is saved at
// once; a running watcher follows it, and one started by hand with a delay
// of its own is replaced by one that does.
#ifndef QUINDLE_PANEL_IDLE_SWITCH_H
#define QUINDLE_PANEL_IDLE_SWITCH_H

#include "settings/idle_settings.h"

#include <string>

class GtkPanelWindow;
typedef struct _GtkWidget GtkWidget;

class IdleSwitch {
public:
    // Adds the row to `window` (between the module's view and the
    // buttons), showing the idle settings stored in `settings_file` and
    // the running watcher, for the quindle program at `program`.
    IdleSwitch(GtkPanelWindow& window, std::string settings_file, std::string program);
    IdleSwitch(const IdleSwitch&) = delete;
    IdleSwitch& operator=(const IdleSwitch&) = delete;

    // False once a save or the autostart entry failed (said on standard
    // error and in the panel).
    bool ok() const { return ok_; }

private:
    // The switch or the delay was changed by the user.
    void switched(bool on);
    void delay_changed(int minutes);
    // Turns the watcher on or off; false with *error set, everything it
    // had done undone, when a step fails.
    bool turn_on(std::string* error);
    bool turn_off(std::string* error);
    // Shows the switch, the delay and the note as things are now, and
    // `error` (none: "") in the line under the switch.
    void show(const std::string& error);
    // The texts around the minutes, in the plural form for `minutes`.
    void label_minutes(int minutes);

    std::string settings_file_, program_;
    IdleSettings settings_;
    GtkWidget* switch_ = nullptr;
    GtkWidget* before_ = nullptr;  // the text before the minutes ("after")
    GtkWidget* minutes_ = nullptr;
    GtkWidget* after_ = nullptr;   // the text after them ("minutes")
    GtkWidget* note_ = nullptr;    // the line under the switch
    bool showing_ = false;         // the program, not the user, sets the widgets
    bool shown_on_ = false;        // what show() set the switch to
    bool ok_ = true;
};

#endif
