// Test support: the delay an idle watcher waits for on an X server, read
// from the server: the IDLETIME alarm its connection made (X-Resource
// finds the connections of its process, SYNC reads their alarms).
#ifndef QUINDLE_TESTS_HOST_IDLE_WATCHER_DELAY_PROBE_H
#define QUINDLE_TESTS_HOST_IDLE_WATCHER_DELAY_PROBE_H

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/sync.h>
#include <cstdint>
#include <sys/types.h>

// The idle counter's value at which the alarm of process `pid` that waits
// for it to rise fires (milliseconds), -1 when it has none.  Its first 512
// resource ids of each connection are looked at: the watcher makes few.
inline long long quiet_alarm_of(Display* display, pid_t pid) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(display, &event_base, &error_base) || !XSyncInitialize(display, &major, &minor))
        return -1;
    XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &all, &count, &ids) != Success) return -1;
    long long found = -1;
    XSync(display, False);
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a non-alarm id
    for (long i = 0; i < count && found < 0; ++i) {
        if (XResGetClientPid(&ids[i]) != pid) continue;
        for (XID n = 0; n < 512 && found < 0; ++n) {
            XSyncAlarmAttributes a;
            if (!XSyncQueryAlarm(display, ids[i].spec.client | n, &a)) continue;
            if (a.state == XSyncAlarmActive && a.trigger.test_type == XSyncPositiveComparison)
                found = (long long)XSyncValueHigh32(a.trigger.wait_value) << 32 |
                        uint32_t(XSyncValueLow32(a.trigger.wait_value));
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XResClientIdsDestroy(count, ids);
    return found;
}

#endif
