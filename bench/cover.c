/* bench/visibility's helper: maps a window of the given size at 0,0 above
 * everything (override-redirect, so that no window manager moves it), says
 * "covered" on standard output once the server has shown it, and keeps it
 * there until it is killed.  Usage: cover WIDTH HEIGHT */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: cover WIDTH HEIGHT\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cover: cannot open the X display\n");
        return 1;
    }
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = 0x404040;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, (unsigned)atoi(argv[1]), (unsigned)atoi(argv[2]), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    XSync(d, False);
    printf("covered\n");
    fflush(stdout);
    for (;;) pause();
}
