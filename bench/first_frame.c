/* For bench/idle: waits for the X server's screen saver to go on (the
 * notification quindle --idle gets), then looks at the screen every 2 ms
 * until something not black shows there (the show's first frame), and
 * prints the milliseconds between the two.  With --now (for bench/show) it
 * looks from the start and prints instead the CLOCK_REALTIME nanoseconds
 * at which the first lit pixels were seen.  Either way it prints "ready"
 * first, once it watches.  Exits 1 when nothing shows within 60 s. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* CLOCK_REALTIME in nanoseconds. */
static unsigned long long wall_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

int main(int argc, char** argv) {
    const int now = argc > 1 && strcmp(argv[1], "--now") == 0;
    Display* d = XOpenDisplay(NULL);
    int event_base, error_base;
    if (!d || !XScreenSaverQueryExtension(d, &event_base, &error_base)) return 2;
    Window root = DefaultRootWindow(d);
    int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XScreenSaverSelectInput(d, root, ScreenSaverNotifyMask);
    printf("ready\n");
    fflush(stdout);
    XEvent ev;
    while (!now) {
        XNextEvent(d, &ev);
        if (ev.type == event_base + ScreenSaverNotify && ((XScreenSaverNotifyEvent*)&ev)->state == ScreenSaverOn) break;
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
