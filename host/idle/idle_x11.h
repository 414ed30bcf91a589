// Idle notifications of an X server, read without changing anything on
// it: the SYNC extension's IDLETIME counter (the time since the last
// input, which XResetScreenSaver also sets back) with one-shot alarms, one
// at the delay and one for the next input after it; and MIT-SCREEN-SAVER's
// notify events, which tell when the server's own screen saver goes on and
// off (what screen lockers such as xss-lock act on).  The server's saver
// settings and its external-saver slot stay the user's and the lockers'.
#ifndef QUINDLE_HOST_IDLE_IDLE_X11_H
#define QUINDLE_HOST_IDLE_IDLE_X11_H

#include "host/idle/idle_source.h"
#include "host/idle/x11_suspensions.h"

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <cstdint>
#include <memory>
#include <string>

class X11Idle : public IdleSource {
public:
    // Opens the display $DISPLAY names and finds its IDLETIME counter;
    // ok() tells whether it did (*error says why not).
    explicit X11Idle(std::string* error);
    // Destroys the alarms, ends the watcher's own suspension of the
    // server's saver and closes the display.
    ~X11Idle() override;
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The name of another screen saver that runs on this display
    // (XScreenSaver), or "".
    std::string other_saver() const;

    std::string name() const override { return "IDLETIME"; }
    bool start(unsigned delay_ms, const IdleEvents& events, std::string* error) override;
    void restart(unsigned delay_ms) override;
    // Suspends the server's own saver while the watcher's callers inhibit
    // (what they asked for: no blanking and no locker riding the saver);
    // the counter goes on counting, so the watcher ignores idle() itself
    // (false).
    bool set_inhibited(bool inhibited) override;

private:
    // Reads the server's events and acts on them.
    void read_events();
    // Sets `*alarm` (made when None) to fire once when the counter is at
    // least `value` (`rising`) or below it, with an event for us.
    void set_alarm(XSyncAlarm* alarm, int64_t value, bool rising);
    // The counter's value now.
    int64_t idle_now();
    // The idle alarm fired with the counter at `value`.
    void on_quiet(int64_t value);
    // The counter went back: input came (or XResetScreenSaver).
    void on_input();

    Display* display_ = nullptr;
    std::string display_name_;
    IdleEvents events_;
    XSyncCounter counter_ = None;
    XSyncAlarm quiet_alarm_ = None, input_alarm_ = None;
    int sync_event_base_ = 0, saver_event_base_ = -1;
    unsigned delay_ms_ = 0;
    bool idle_told_ = false;   // idle() said, active() not yet
    bool suspended_ = false;   // the watcher's own XScreenSaverSuspend
    bool saver_on_ = false;    // the server's own saver is on
    std::unique_ptr<X11Suspensions> suspensions_;
    unsigned watch_ = 0;  // the GLib watch of the connection
};

#endif
