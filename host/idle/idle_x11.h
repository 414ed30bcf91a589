// Idle notifications of an X server through its MIT-SCREEN-SAVER
// extension: the watcher becomes the server's external screen saver (an
// input-only window the server maps when its saver timer fires), so that
// the server counts the delay, honours XScreenSaverSuspend and
// XResetScreenSaver, and tells the watcher when the saver goes on and off.
#ifndef QUINDLE_HOST_IDLE_IDLE_X11_H
#define QUINDLE_HOST_IDLE_IDLE_X11_H

#include "host/idle/idle_source.h"

#include <X11/Xlib.h>
#include <memory>
#include <string>

class X11Idle : public IdleSource {
public:
    // Opens the display $DISPLAY names; ok() tells whether it did (*error
    // says why not).
    explicit X11Idle(std::string* error);
    // Gives the server back its saver settings and closes the display.
    ~X11Idle() override;

    bool ok() const { return display_ != nullptr; }
    // The name of another screen saver that runs on this display
    // (XScreenSaver), or "".
    std::string other_saver() const;

    std::string name() const override { return "MIT-SCREEN-SAVER"; }
    bool start(unsigned delay_ms, const IdleEvents& events, std::string* error) override;
    void restart(unsigned delay_ms) override;
    bool set_inhibited(bool inhibited) override;

private:
    // Reads the server's events; false once the connection is gone.
    void read_events();
    // Sets the server's saver timeout to `delay_ms` (whole seconds, at
    // least one).
    void set_timeout(unsigned delay_ms);

    Display* display_ = nullptr;
    std::string display_name_;
    IdleEvents events_;
    int event_base_ = 0, error_base_ = 0;
    bool attributes_set_ = false;
    bool settings_saved_ = false;
    int saved_timeout_ = 0, saved_interval_ = 0, saved_blanking_ = 0, saved_exposures_ = 0;
    bool suspended_ = false;
    bool saver_on_ = false;
    unsigned watch_ = 0;  // the GLib watch of the connection
};

#endif
