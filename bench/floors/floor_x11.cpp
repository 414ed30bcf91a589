// The floors of drawing the show on X11: a black window over the whole
// screen whose GL drawable is cleared and swapped 30 times a second, over
// the whole window with nothing drawn, over the cube's square as the show
// places it with nothing drawn (--square), or over that square with the
// cube's 54 stickers drawn as flat quads, unlit, at the show's viewpoint
// and size (--cube): the least a program drawing this picture does.
// Mesa's software renderer runs on one thread, as in the show.  Ends on
// SIGTERM or SIGINT.
//
// Usage: floor_x11 [--square | --cube]   ($DISPLAY)
#include "render/gl_matrix.h"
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

// The show's camera: the cube's centre 20 units in front of the eye, seen
// tilted 20 degrees about x and turned -20 about y, small cubes of side 2,
// near and far planes at 1 and 40.
constexpr float kCameraDistance = 20, kCameraTilt = 20, kCameraTurn = -20, kCubeScale = 2;
constexpr double kNearPlane = 1, kFarPlane = 40;
// A sticker's centre from the cube's centre along its face's normal, and
// half its side, in small-cube units (stickers stand 0.0025 proud of the
// faces at 1.5 and cover 0.9 of a small cube's face).
constexpr float kStickerOut = 1.5025f, kStickerHalf = 0.45f;
constexpr int kStickers = 54;

// The cube's stickers as quads, four corners each, counterclockwise seen
// from outside the cube, and each corner's colour.
struct Stickers {
    float corner[kStickers * 4][3];
    float colour[kStickers * 4][3];
};

Stickers make_stickers() {
    static constexpr float colours[6][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0.9f, 0.4f, 0}, {0, 0, 1}, {0, 0.8f, 0}};
    Stickers s{};
    int n = 0;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float sign = face % 2 ? -1.0f : 1.0f;
        // u, v: the face's other axes, ordered so that u x v points out.
        const int u = (axis + (sign > 0 ? 1 : 2)) % 3, v = (axis + (sign > 0 ? 2 : 1)) % 3;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                static constexpr float du[4] = {-1, 1, 1, -1}, dv[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; ++k, ++n) {
                    s.corner[n][axis] = sign * kStickerOut;
                    s.corner[n][u] = float(i) + du[k] * kStickerHalf;
                    s.corner[n][v] = float(j) + dv[k] * kStickerHalf;
                    for (int c = 0; c < 3; ++c) s.colour[n][c] = colours[face][c];
                }
            }
    }
    return s;
}

// Sets the viewport, projection and modelview the show draws a window of
// this many pixels with, its GL drawable the square of half side r.
void set_show_view(int width, int height, long r) {
    // The show takes the window's size less one pixel each way, the
    // viewport the whole picture's, moved by the square's offset.
    const long w = width - 1, h = height - 1;
    const long left = w / 2 - r, bottom = h / 2 - r;
    glViewport(GLint(-left), GLint(-bottom), GLsizei(w), GLsizei(h));
    const double aspect = h > 0 ? double(w) / double(h) : 1.0;
    const view_geometry::Matrix projection =
        gl_matrix::perspective<double>(picture_fit::vertical_field_of_view(aspect), aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection.data());
    view_geometry::Matrix m = gl_matrix::translate<float>(gl_matrix::identity(), 0, 0, -kCameraDistance);
    m = gl_matrix::rotate<float>(m, kCameraTilt, 1, 0, 0);
    m = gl_matrix::rotate<float>(m, kCameraTurn, 0, 1, 0);
    m = gl_matrix::scale<float>(m, kCubeScale, kCubeScale, kCubeScale);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m.data());
}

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
    const bool cube = argc > 1 && std::strcmp(argv[1], "--cube") == 0;
    const bool square = cube || (argc > 1 && std::strcmp(argv[1], "--square") == 0);
    if (argc > 2 || (argc == 2 && !square)) {
        std::fprintf(stderr, "floor_x11: unknown argument '%s'; expected --square, --cube or nothing\n",
                     argv[argc - 1]);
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
    const long r = picture_fit::cube_square_radius(width - 1, height - 1, 3);
    if (square) {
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
    static const Stickers stickers = make_stickers();
    if (cube) {
        set_show_view(width, height, r);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, stickers.corner);
        glColorPointer(3, GL_FLOAT, 0, stickers.colour);
    }
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (cube) glDrawArrays(GL_QUADS, 0, kStickers * 4);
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
