/*
 * Watches the X server's IDLETIME counter with two SYNC alarms that take turns. The quiet alarm
 * fires when the counter rises to the delay; on_quiet() then arms the input alarm just below the
 * value reached, and on_input() arms the quiet alarm again. read_events() receives both from the
 * main loop, along with the server's screen saver notices, which become locked() calls. idle_told_
 * ensures that active() follows only an idle() that was really told. Losing the connection calls
 * lost() and ends the process.
 */
#include "host/idle/idle_x11.h"

#include "platform/kits/translation.h"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>
#include <cstdlib>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>

namespace {

// The SYNC extension's 64-bit values from and to plain integers.
XSyncValue sync_value(int64_t v) {
    // SYNC values are a signed high and an unsigned low half: 5000000000 becomes high 1 and low
    // 705032704, and -1 becomes high -1 with all low bits set.
    XSyncValue out;
    XSyncIntsToValue(&out, unsigned(uint64_t(v) & 0xffffffffu), int(v >> 32));
    return out;
}
int64_t plain_value(const XSyncValue& v) {
    // Both halves pass through uint32_t so that no sign bit spreads into the other half when they
    // are joined.
    return int64_t(uint64_t(uint32_t(XSyncValueHigh32(v))) << 32 | uint32_t(XSyncValueLow32(v)));
}

// The server's IDLETIME counter, or None.
XSyncCounter find_idle_counter(Display* display) {
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    XSyncCounter found = None;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(counters[i].name, "IDLETIME") == 0) found = counters[i].counter;
    // Only the list is freed; the counter found is a server-side id and stays valid.
    if (counters) XSyncFreeSystemCounterList(counters);
    return found;
}

}  // namespace

X11Idle::X11Idle(std::string* error) {
    const char* name = std::getenv("DISPLAY");
    display_name_ = name ? name : "";
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        *error = with_values(_("cannot open the X display \"{1}\""), {display_name_});
        return;
    }
    int sync_error_base = 0, major = 0, minor = 0;
    if (XSyncQueryExtension(display_, &sync_event_base_, &sync_error_base) &&
        XSyncInitialize(display_, &major, &minor))
        counter_ = find_idle_counter(display_);
    if (counter_ == None) {
        *error = with_values(_("the X server of display \"{1}\" has no IDLETIME counter (SYNC extension): it cannot "
                               "tell when the user is idle"),
                             {display_name_});
        XCloseDisplay(display_);
        // The null pointer tells the destructor that there is nothing left to release.
        display_ = nullptr;
    }
}

X11Idle::~X11Idle() {
    if (!display_) return;
    if (watch_) g_source_remove(watch_);
    // Dropped while the members its callback uses, events_ and display_name_, still exist.
    suspensions_.reset();
    if (suspended_) XScreenSaverSuspend(display_, False);
    if (quiet_alarm_ != None) XSyncDestroyAlarm(display_, quiet_alarm_);
    if (input_alarm_ != None) XSyncDestroyAlarm(display_, input_alarm_);
    XCloseDisplay(display_);
}

std::string X11Idle::other_saver() const {
    // True means the atom is only looked up, not created, so None says that no client has ever
    // named it.
    const Atom version = XInternAtom(display_, "_SCREENSAVER_VERSION", True);
    if (version == None) return "";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display_, DefaultRootWindow(display_), version, 0, 64, False,
                                       AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    // A missing property also gives Success, but with type None, so both are tested.
    return got == Success && type != None ? "XScreenSaver" : "";
}

int64_t X11Idle::idle_now() {
    XSyncValue value;
    // A failed query reads as no idle time, which makes restart() arm the quiet alarm at the plain
    // delay.
    if (!XSyncQueryCounter(display_, counter_, &value)) return 0;
    return plain_value(value);
}

// Creates the alarm on first use and afterwards changes the same one, which also arms it again
// after it has fired. Rising waits for the counter to be at or above `value`, falling for at or
// below it.
void X11Idle::set_alarm(XSyncAlarm* alarm, int64_t value, bool rising) {
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter_;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.wait_value = sync_value(value);
    // A comparison with no delta fires once, also when it holds already.
    attributes.trigger.test_type = rising ? XSyncPositiveComparison : XSyncNegativeComparison;
    attributes.delta = sync_value(0);
    attributes.events = True;
    const unsigned long mask =
        XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta | XSyncCAEvents;
    if (*alarm == None) *alarm = XSyncCreateAlarm(display_, mask, &attributes);
    else XSyncChangeAlarm(display_, *alarm, mask, &attributes);
    // The main loop only waits for input on the connection, so a request left in Xlib's buffer
    // could sit there unsent.
    XFlush(display_);
}

bool X11Idle::start(unsigned delay_ms, const IdleEvents& events, std::string* error) {
    (void)error;
    events_ = events;
    delay_ms_ = delay_ms;
    // The server's own saver: only its notify events, never its slot.
    int saver_error_base = 0;
    if (XScreenSaverQueryExtension(display_, &saver_event_base_, &saver_error_base)) {
        // Notices are selected before the state is queried, so a change in between is not lost;
        // read_events() drops one that repeats the known state.
        for (int screen = 0; screen < ScreenCount(display_); ++screen)
            XScreenSaverSelectInput(display_, RootWindow(display_, screen), ScreenSaverNotifyMask);
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info && XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info))
            saver_on_ = info->state == ScreenSaverOn;
        if (info) XFree(info);
        int opcode = 0, event_base = 0, error_base = 0;
        if (XQueryExtension(display_, ScreenSaverName, &opcode, &event_base, &error_base)) {
            suspensions_ = std::make_unique<X11Suspensions>(display_name_, opcode, [this] {
                events_.lost(with_values(_("lost the X server of display \"{1}\""), {display_name_}));
                std::_Exit(1);  // lost() does not return
            });
            // Null from here on means suspensions cannot be seen, and on_quiet() then treats none
            // as present.
            if (!suspensions_->ok()) suspensions_.reset();
        }
    } else {
        // Marks the extension as absent, so read_events() does not compare event types against a
        // meaningless base.
        saver_event_base_ = -1;
    }
    // Only a saver already on is reported, and this happens before start() returns, so the
    // receiver must be ready for it.
    if (saver_on_ && events_.locked) events_.locked(true);
    set_alarm(&quiet_alarm_, delay_ms_, true);
    // Xlib's own handler would end the process at once, printing its own
    // line: this one returns, so that the exit handler below runs.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        display_,
        [](Display*, void* data) {
            auto* self = static_cast<X11Idle*>(data);
            // The connection is gone: nothing of it may be used again.
            self->display_ = nullptr;
            self->events_.lost(with_values(_("lost the X server of display \"{1}\""), {self->display_name_}));
            std::_Exit(1);  // lost() does not return
        },
        this);
    watch_ = g_unix_fd_add(
        ConnectionNumber(display_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<X11Idle*>(data)->read_events();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void X11Idle::read_events() {
    // Reading what the connection has; on a lost connection the exit
    // handler above runs.
    XEventsQueued(display_, QueuedAfterReading);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == sync_event_base_ + XSyncAlarmNotify) {
            const auto& alarm = reinterpret_cast<const XSyncAlarmNotifyEvent&>(event);
            if (alarm.state == XSyncAlarmDestroyed) continue;
            if (alarm.alarm == quiet_alarm_) on_quiet(plain_value(alarm.counter_value));
            else if (alarm.alarm == input_alarm_) on_input();
        } else if (saver_event_base_ >= 0 && event.type == saver_event_base_ + ScreenSaverNotify) {
            const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
            // A cycling saver is still on; every other state counts as off.
            const bool on = notify.state == ScreenSaverOn || notify.state == ScreenSaverCycle;
            if (on == saver_on_) continue;
            saver_on_ = on;
            if (events_.locked) events_.locked(on);
        }
    }
}

// With a delay of 60000 the alarm fires at about 60000 and the input alarm is set to 59999, which
// the counter passes when input resets it. If input came before the alarm was set, the comparison
// already holds and it fires at once.
void X11Idle::on_quiet(int64_t value) {
    // The next input sets the counter back below what it is now; so does
    // the end of the last suspension, which the server counts as input.
    set_alarm(&input_alarm_, value > 1 ? value - 1 : 1, false);
    // Checked after the input alarm is armed: idle() is withheld, yet the end of the suspension
    // still leads to on_input() and a new count.
    if (suspensions_ && suspensions_->any()) return;
    idle_told_ = true;
    events_.idle();
}

void X11Idle::on_input() {
    // Armed even when idle() was withheld, as otherwise no later quiet would be noticed. The plain
    // delay is right here because input has reset the counter.
    set_alarm(&quiet_alarm_, delay_ms_, true);
    if (!idle_told_) return;
    idle_told_ = false;
    events_.active();
}

void X11Idle::restart(unsigned delay_ms) {
    delay_ms_ = delay_ms;
    idle_told_ = false;
    // From now on: the user's quiet so far does not count, until input
    // starts the count from nothing again.
    const int64_t now = idle_now();
    // With 30000 of quiet so far and a delay of 60000, the alarm waits for 90000.
    set_alarm(&quiet_alarm_, now + delay_ms, true);
    // In the same example this fires at 29999 or below, so input brings the quiet alarm back to
    // 60000 instead of leaving it at 90000. With a counter of 0 or 1 the two targets hardly
    // differ.
    if (now > 1) set_alarm(&input_alarm_, now - 1, false);
}

bool X11Idle::set_inhibited(bool inhibited) {
    // The server counts suspensions per client and wants each one undone, so repeated requests are
    // skipped to keep a single one outstanding; the destructor relies on the same flag.
    if (inhibited != suspended_) {
        XScreenSaverSuspend(display_, inhibited ? True : False);
        XFlush(display_);
        suspended_ = inhibited;
    }
    return false;
}
