// The host's own row of the settings panel, below the module's view: a
// switch "Start when idle" and "after N minutes" (1 to 60).  Switching on
// saves it, writes the XDG autostart entry and starts the watcher;
// switching off saves it, removes the entry and ends the running watcher;
// a new delay is saved at once, and a running watcher follows it.
#ifndef QUINDLE_PANEL_IDLE_SWITCH_H
#define QUINDLE_PANEL_IDLE_SWITCH_H

#include "host/idle/idle_settings.h"

#include <string>

class GtkPanelWindow;
typedef struct _GtkWidget GtkWidget;

class IdleSwitch {
public:
    static constexpr const char* kSwitchLabel = "Start when idle";

    // Adds the row to `window` (between the module's view and the
    // buttons), showing the idle settings stored in `settings_file`, for
    // the quindle program at `program`.
    IdleSwitch(GtkPanelWindow& window, std::string settings_file, std::string program);
    IdleSwitch(const IdleSwitch&) = delete;
    IdleSwitch& operator=(const IdleSwitch&) = delete;

    // False once a save or the autostart entry failed (said on standard
    // error).
    bool ok() const { return ok_; }

private:
    // The switch or the delay was changed by the user.
    void switched(bool on);
    void delay_changed(int minutes);
    void save();

    std::string settings_file_, program_;
    IdleSettings settings_;
    GtkWidget* switch_ = nullptr;
    GtkWidget* minutes_ = nullptr;
    bool ok_ = true;
};

#endif
