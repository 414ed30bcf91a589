/* For bench/idle: sets the X server's own screen saver to go on after
 * SECONDS (argument 1) and waits for it (what xss-lock locks on); reads
 * then the show that the watcher WATCHER (argument 2, a pid, read from
 * standard input once "ready" is printed) runs, and prints the
 * milliseconds until it is gone.  Exits 1 when there is no show then, or
 * when it is still there after 60 s. */
#include "now_ms.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    int event_base, error_base;
    if (argc < 2 || !d || !XScreenSaverQueryExtension(d, &event_base, &error_base)) return 2;
    XSetScreenSaver(d, atoi(argv[1]), 0, PreferBlanking, AllowExposures);
    XScreenSaverSelectInput(d, DefaultRootWindow(d), ScreenSaverNotifyMask);
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);
    int watcher = 0;
    if (scanf("%d", &watcher) != 1) return 2;
    XEvent ev;
    for (;;) {
        XNextEvent(d, &ev);
        if (ev.type == event_base + ScreenSaverNotify && ((XScreenSaverNotifyEvent*)&ev)->state == ScreenSaverOn) break;
    }
    const double on = now_ms();
    char path[64];
    int show = 0;
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", watcher, watcher);
    FILE* children = fopen(path, "r");
    if (!children || fscanf(children, "%d", &show) != 1) {
        printf("no show\n");
        return 1;
    }
    fclose(children);
    snprintf(path, sizeof path, "/proc/%d/stat", (int)show);
    while (now_ms() - on < 60000) {
        if (access(path, F_OK) != 0) {
            printf("%.1f\n", now_ms() - on);
            return 0;
        }
        usleep(500);
    }
    return 1;
}
