// The floor of drawing the show on X11: a black window over the whole
// screen whose GL drawable is cleared and swapped 30 times a second and
// nothing else drawn, over the whole window or (--square) over the cube's
// square as the show places it.  Mesa's software renderer runs on one
// thread, as in the show.  Ends on SIGTERM or SIGINT.
//
// Usage: floor_x11 [--square]   ($DISPLAY)
#include "window/picture_fit.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

volatile std::sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

// t + ns, normalised.
timespec later(timespec t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const bool square = argc > 1 && std::strcmp(argv[1], "--square") == 0;
    if (argc > 2 || (argc == 2 && !square)) {
        std::fprintf(stderr, "floor_x11: unknown argument '%s'; expected --square or nothing\n", argv[argc - 1]);
        return 2;
    }
    setenv("LP_NUM_THREADS", "0", 0);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "floor_x11: cannot open display '%s'\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 1;
    }
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                              GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                              GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(d, screen, attributes, &count);
    XVisualInfo* vi = configs && count > 0 ? glXGetVisualFromFBConfig(d, configs[0]) : nullptr;
    if (!vi) {
        std::fprintf(stderr, "floor_x11: no double-buffered RGB GLX configuration on display '%s'\n",
                     DisplayString(d));
        return 1;
    }
    const Window root = RootWindow(d, screen);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(d, screen);
    a.override_redirect = True;
    const Window top = XCreateWindow(d, root, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    int x = 0, y = 0, w = width, h = height;
    if (square) {
        const long r = picture_fit::cube_square_radius(width - 1, height - 1, 3);
        x = int((width - 1) / 2 - r);
        y = int(height - (height - 1) / 2 + r - 2 * r);
        w = h = int(2 * r);
    }
    XSetWindowAttributes ga{};
    ga.colormap = XCreateColormap(d, root, vi->visual, AllocNone);
    ga.background_pixel = 0;
    const Window gl = XCreateWindow(d, top, x, y, unsigned(w), unsigned(h), 0, vi->depth, InputOutput, vi->visual,
                                    CWColormap | CWBackPixel, &ga);
    XMapWindow(d, gl);
    XMapWindow(d, top);
    XSync(d, False);
    GLXContext ctx = glXCreateNewContext(d, configs[0], GLX_RGBA_TYPE, nullptr, True);
    if (!ctx || !glXMakeCurrent(d, gl, ctx)) {
        std::fprintf(stderr, "floor_x11: cannot make a GL context current on display '%s'\n", DisplayString(d));
        return 1;
    }
    glClearColor(0, 0, 0, 0);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop) {
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(d, gl);
        next = later(next, 1000000000L / 30);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    glXMakeCurrent(d, None, nullptr);
    glXDestroyContext(d, ctx);
    XFree(vi);
    XFree(configs);
    XCloseDisplay(d);
    return 0;
}
