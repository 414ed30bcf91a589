/* For bench/idle: waits for the X server's IDLETIME counter to reach the
 * delay (argument 1, milliseconds; the alarm quindle --idle gets), then
 * looks at the screen every 2 ms until something not black shows there
 * (the show's first frame), and prints the milliseconds between the two.
 * With --now (for bench/show) it looks from the start and prints instead
 * the CLOCK_REALTIME nanoseconds at which the first lit pixels were seen.
 * Either way it prints "ready" first, once it watches.  Exits 1 when
 * nothing shows within 60 s. */
#include "now_ms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/sync.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* CLOCK_REALTIME in nanoseconds. */
static unsigned long long wall_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

int main(int argc, char** argv) {
    const int now = argc > 1 && strcmp(argv[1], "--now") == 0;
    Display* d = XOpenDisplay(NULL);
    int event_base, error_base, major, minor, count = 0;
    if (!d || !XSyncQueryExtension(d, &event_base, &error_base) || !XSyncInitialize(d, &major, &minor)) return 2;
    Window root = DefaultRootWindow(d);
    int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    if (!now) {
        XSyncSystemCounter* counters = XSyncListSystemCounters(d, &count);
        XSyncAlarmAttributes a;
        memset(&a, 0, sizeof a);
        for (int i = 0; i < count; ++i)
            if (strcmp(counters[i].name, "IDLETIME") == 0) a.trigger.counter = counters[i].counter;
        if (a.trigger.counter == None) return 2;
        a.trigger.value_type = XSyncAbsolute;
        XSyncIntToValue(&a.trigger.wait_value, argc > 1 ? atoi(argv[1]) : 1000);
        a.trigger.test_type = XSyncPositiveComparison;
        XSyncIntToValue(&a.delta, 0);
        a.events = True;
        XSyncCreateAlarm(d,
                         XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta |
                             XSyncCAEvents,
                         &a);
        XSync(d, False);
    }
    printf("ready\n");
    fflush(stdout);
    XEvent ev;
    if (!now) {
        do XNextEvent(d, &ev);
        while (ev.type != event_base + XSyncAlarmNotify);
    }
    const double on = now_ms();
    while (now_ms() - on < 60000) {
        XImage* img = XGetImage(d, root, w / 4, h / 4, (unsigned)(w / 2), (unsigned)(h / 2), AllPlanes, ZPixmap);
        int lit = 0;
        for (int y = 0; img && y < img->height && !lit; y += 4)
            for (int x = 0; x < img->width && !lit; x += 4) lit = (XGetPixel(img, x, y) & 0xffffff) != 0;
        if (img) XDestroyImage(img);
        if (lit) {
            if (now)
                printf("%llu\n", wall_ns());
            else
                printf("%.0f\n", now_ms() - on);
            return 0;
        }
        usleep(2000);
    }
    return 1;
}
