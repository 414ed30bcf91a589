// BDirectGLWindow on Xlib and GLX.
//
// Threads and X connections: we do not rely on XInitThreads.  Each window
// opens two connections of its own, and each is used by one thread at a
// time:
//   - `ctl` carries the window's requests (create, map, unmap, resize,
//     sync, destroy) and its events.  The window's event thread reads it;
//     Show, Hide, Sync and the constructor and destructor use it from other
//     threads.  Every use holds `x_mutex`.
//   - `gl` carries GLX: the context, MakeCurrent and SwapBuffers.  Only the
//     thread that holds the context (see MakeCurrent) touches it, so the
//     hand-over of the context serialises it.
// The host's own connection is its own.  We install no process-wide Xlib
// error handler: requests that may meet a vanished window (the parent's
// existence check, creating and destroying our window, selecting the
// parent's events) go through XCB as checked requests, whose errors come
// back here instead of reaching the process's handler; a broken connection
// is caught per connection with XSetIOErrorExitHandler.
#include "platform/glwindow.h"

#include "platform/kernel.h"
#include "platform/text.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Frame pacing: a fixed rate by renderer, never bought with spare CPU.
// Mesa's software rasterisers show 30 frames a second (the turns look
// smooth at 30, and every frame more is CPU taken from the user's work);
// a GPU shows 60, or the display's refresh where swap control ties the
// swap to it.  A frame delay (XScreenSaver's -delay) only lengthens the
// period.
constexpr bigtime_t kSoftwareFramePeriod = 1000000 / 30;
constexpr bigtime_t kHardwareFramePeriod = 1000000 / 60;

// The period between two shown frames.
bigtime_t frame_period_for(bool software, bigtime_t delay_us) {
    const bigtime_t pace = software ? kSoftwareFramePeriod : kHardwareFramePeriod;
    return delay_us > pace ? delay_us : pace;
}

// CPU time the process has used, in microseconds: the drawing thread's and
// that of any rasteriser threads the GL driver runs for it.
bigtime_t process_cpu_time() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The frame-rate overlay: how often its figures are taken, its margin
// around the text (pixels), the characters a line holds ("Load: 1500.0%"
// on fifteen busy cores) and the X core font it is drawn in (built into
// every X server).
constexpr bigtime_t kOverlayInterval = 1000000;
constexpr int kOverlayInset = 6;
constexpr int kOverlayColumns = 14;
constexpr const char* kOverlayFont = "fixed";

// How long the event thread sleeps between looks at a quiet connection.
constexpr int kEventPollMs = 100;

// Framebuffer configurations, by InitializeGL's first argument.
struct GLConfigRow {
    int channel_bits;  // at least this many bits for red, green and blue
    int depth_bits;    // at least this many bits of depth buffer
    bool direct_only;  // refuse an indirect context
};
constexpr GLConfigRow kGLConfigs[] = {
    //  channel  depth  direct_only
    {1, 1, false},  // 0: plainer fallback
    {8, 24, true},  // 1: preferred
};
static_assert(sizeof(kGLConfigs) / sizeof(kGLConfigs[0]) == 2, "one row per InitializeGL choice");

// The attribute list that asks GLX for `row`: RGBA, double-buffered, a
// depth buffer, drawable on a window with a TrueColor visual.
std::vector<int> fbconfig_attributes(const GLConfigRow& row) {
    return {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, row.channel_bits,
            GLX_GREEN_SIZE, row.channel_bits, GLX_BLUE_SIZE, row.channel_bits, GLX_DEPTH_SIZE,
            row.depth_bits, None};
}

// How much a configuration costs to draw with beyond what we need: samples
// first, then depth, stencil and accumulation bits; lower is cheaper.
long fbconfig_cost(Display* d, GLXFBConfig c) {
    static const int kCostAttributes[] = {GLX_SAMPLES, GLX_DEPTH_SIZE, GLX_STENCIL_SIZE, GLX_ACCUM_RED_SIZE};
    long cost = 0;
    for (int attribute : kCostAttributes) {
        int value = 0;
        glXGetFBConfigAttrib(d, c, attribute, &value);
        cost = cost * 256 + value;
    }
    return cost;
}

// True when the space-separated extension list holds `name`.
bool has_extension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// True when the GL renderer string names one of Mesa's software rasterisers.
bool is_software_renderer(const char* renderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (const char* s : kSoftware)
        if (renderer && std::strstr(renderer, s)) return true;
    return false;
}

// Sends a checked XCB request's outcome home: true when it succeeded.
bool xcb_ok(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* e = xcb_request_check(c, cookie);
    if (!e) return true;
    std::free(e);
    return false;
}


}  // namespace

void tune_software_renderer() { setenv("LP_NUM_THREADS", "0", 0); }

struct BDirectGLWindow::Impl {
    explicit Impl(BDirectGLWindow* owner) : w(owner) {}

    BDirectGLWindow* w;

    // --- X (ctl guarded by x_mutex; gl by the context hand-over) ---
    std::mutex x_mutex;
    Display* ctl = nullptr;
    Display* gl = nullptr;
    Window win = 0;     // covers the frame; black where GL does not draw
    Window glwin = 0;   // child of win: the GL drawable
    Window ovwin = 0;   // child of win above glwin: the frame-rate overlay
    Window parent = 0;  // 0 for a managed top-level window
    bool embedded = false;
    bool mapped = false;
    VisualID visual = 0;
    Colormap colormap = 0;
    Atom wm_protocols = 0, wm_delete = 0;

    // --- geometry, from any thread ---
    mutable std::mutex geom_mutex;
    // The GL drawable's part of the window (x_mutex): all of it unless
    // SetDrawableFrame limited it.
    bool drawable_limited = false;
    BRect drawable;

    // --- losses ---
    std::atomic<bool> window_gone{false};
    std::atomic<bool> conn_dead{false};
    std::atomic<bool> quit_posted{false};

    // --- the context and its hand-over ---
    GLXContext ctx = nullptr;
    std::mutex ctx_mutex;
    std::condition_variable ctx_cv;
    std::thread::id holder;
    int waiting = 0;
    uint64 handoffs = 0;

    // --- swapping (context holder only, but counted atomically) ---
    bool swap_setup_done = false;
    bool unbound_after_loss = false;
    bigtime_t next_deadline = 0;
    bigtime_t frame_delay = 0;    // the options' frame delay, at construction
    std::atomic<uint64> swaps{0};
    // StopPacing: wait no more between frames.
    std::mutex pace_mutex;
    std::condition_variable pace_cv;
    bool pacing_stopped = false;

    // --- the frame-rate overlay (X core text on ovwin, drawn by the event
    // thread under x_mutex; its lines also read by tests) ---
    bool overlay = false;
    XFontStruct* overlay_font = nullptr;
    GC overlay_gc = nullptr;
    bigtime_t overlay_since = 0, overlay_cpu_since = 0;
    uint64 overlay_swaps_since = 0;
    mutable std::mutex overlay_mutex;
    std::string overlay_lines[2];

    // --- the renderer ---
    // -1: GL_RENDERER decides whether the renderer is software; 0 or 1: the
    // options say so (tests).
    int software_override = -1;
    bool renderer_known = false;  // context holder only
    std::atomic<bool> software{false};

    // --- the event thread ---
    std::thread events;
    std::atomic<bool> stop{false};
    std::atomic<bool> delete_on_exit{false};
    int wake[2] = {-1, -1};

    // Posts B_QUIT_REQUESTED to be_app, once per window.
    void report_loss() {
        if (!quit_posted.exchange(true) && be_app) be_app->PostMessage(B_QUIT_REQUESTED);
    }
    // True while the X window can still be drawn on and asked for things.
    bool usable() const { return win != 0 && !window_gone.load() && !conn_dead.load(); }

    // Called by Xlib when a connection breaks: remember and ask to quit;
    // returning keeps the process alive.
    static void on_io_exit(Display* d, void* self) {
        // Xlib takes the display's user lock for good before it calls us,
        // expecting the process to exit; give it back, or every later use
        // of this Display (ours, or libGL's at exit) would wait for ever.
        XUnlockDisplay(d);
        Impl* x = static_cast<Impl*>(self);
        x->conn_dead.store(true);
        x->report_loss();
    }

    // Opens one connection with the broken-connection hook; null on failure.
    Display* open_connection() {
        Display* d = XOpenDisplay(nullptr);
        if (d) XSetIOErrorExitHandler(d, &Impl::on_io_exit, this);
        return d;
    }

    // Creates the X window on ctl (x_mutex held) with the given visual and
    // depth (0: the parent's); false when the parent has gone.
    bool create_window(VisualID vis, int depth, BRect frame) {
        xcb_connection_t* c = XGetXCBConnection(ctl);
        const int scr = DefaultScreen(ctl);
        const Window root = RootWindow(ctl, scr);
        const Window under = embedded ? parent : root;
        Visual* xvis = nullptr;
        if (vis) {
            XVisualInfo tmpl;
            tmpl.visualid = vis;
            int n = 0;
            if (XVisualInfo* vi = XGetVisualInfo(ctl, VisualIDMask, &tmpl, &n)) {
                xvis = vi->visual;
                depth = vi->depth;
                XFree(vi);
            }
        }
        if (!xvis) {
            xvis = DefaultVisual(ctl, scr);
            depth = DefaultDepth(ctl, scr);
        }
        if (colormap) XFreeColormap(ctl, colormap);
        colormap = XCreateColormap(ctl, root, xvis, AllocNone);

        const int width = int(frame.Width()) + 1, height = int(frame.Height()) + 1;
        const Window id = xcb_generate_id(c);
        const uint32_t values[] = {0, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE,
                                   uint32_t(colormap)};
        const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
        if (!xcb_ok(c, xcb_create_window_checked(c, uint8_t(depth), id, under, int16_t(frame.left),
                                                 int16_t(frame.top), uint16_t(width > 0 ? width : 1),
                                                 uint16_t(height > 0 ? height : 1), 0,
                                                 XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                 XVisualIDFromVisual(xvis), mask, values)))
            return false;
        win = id;
        visual = XVisualIDFromVisual(xvis);
        create_children(xvis, depth, width > 0 ? width : 1, height > 0 ? height : 1);
        if (!embedded) {
            XStoreName(ctl, win, w->Title());
            const Atom utf8 = XInternAtom(ctl, "UTF8_STRING", False);
            const Atom net_name = XInternAtom(ctl, "_NET_WM_NAME", False);
            XChangeProperty(ctl, win, net_name, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(w->Title()), int(std::strlen(w->Title())));
            XSetWMProtocols(ctl, win, &wm_delete, 1);
            XSizeHints hints;
            std::memset(&hints, 0, sizeof hints);
            hints.flags = USPosition | USSize | PPosition | PSize;
            hints.x = int(frame.left);
            hints.y = int(frame.top);
            hints.width = width;
            hints.height = height;
            XSetWMNormalHints(ctl, win, &hints);
        }
        XFlush(ctl);
        return true;
    }

    // The overlay's size in pixels (its font loaded).
    int overlay_width() const { return 2 * kOverlayInset + overlay_font->max_bounds.width * kOverlayColumns; }
    int overlay_height() const { return 2 * kOverlayInset + 2 * (overlay_font->ascent + overlay_font->descent); }

    // The GL drawable's rectangle in a window of this size: the limited
    // one, clamped to the window, or the whole window.
    void drawable_geometry(int width, int height, int* x, int* y, int* gw, int* gh) const {
        int left = 0, top = 0, right = width - 1, bottom = height - 1;
        if (drawable_limited) {
            left = std::max(0, std::min(int(drawable.left), width - 1));
            top = std::max(0, std::min(int(drawable.top), height - 1));
            right = std::max(left, std::min(int(drawable.right), width - 1));
            bottom = std::max(top, std::min(int(drawable.bottom), height - 1));
        }
        *x = left;
        *y = top;
        *gw = right - left + 1;
        *gh = bottom - top + 1;
    }

    // Creates the GL drawable (showing the window's black through it until
    // GL draws) and, with the overlay on, the overlay above it, as mapped
    // children of win with its visual; x_mutex held.
    void create_children(Visual* xvis, int depth, int width, int height) {
        xcb_connection_t* c = XGetXCBConnection(ctl);
        int x, y, gw, gh;
        drawable_geometry(width, height, &x, &y, &gw, &gh);
        glwin = xcb_generate_id(c);
        const uint32_t gl_values[] = {XCB_BACK_PIXMAP_NONE, 0, uint32_t(colormap)};
        // Checked, so that the window exists before GLX (on the other
        // connection) is asked to draw on it.
        if (!xcb_ok(c, xcb_create_window_checked(c, uint8_t(depth), glwin, win, int16_t(x), int16_t(y), uint16_t(gw),
                                                 uint16_t(gh), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                 XVisualIDFromVisual(xvis),
                                                 XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP,
                                                 gl_values)))
            glwin = 0;
        if (glwin) xcb_map_window(c, glwin);
        if (overlay_gc) XFreeGC(ctl, overlay_gc);
        overlay_gc = nullptr;
        ovwin = 0;
        if (!overlay) return;
        if (!overlay_font) overlay_font = XLoadQueryFont(ctl, kOverlayFont);
        if (!overlay_font) {
            std::fprintf(stderr, "quindle: no X font \"%s\" for the frame-rate display; it stays off\n", kOverlayFont);
            overlay = false;
            return;
        }
        ovwin = xcb_generate_id(c);
        const uint32_t ov_values[] = {0, 0, XCB_EVENT_MASK_EXPOSURE, uint32_t(colormap)};
        xcb_create_window(c, uint8_t(depth), ovwin, win, 0, int16_t(height - overlay_height()),
                          uint16_t(overlay_width()), uint16_t(overlay_height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XVisualIDFromVisual(xvis),
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, ov_values);
        xcb_map_window(c, ovwin);
        XGCValues gv;
        gv.foreground = xvis->red_mask | xvis->green_mask | xvis->blue_mask;  // white
        gv.background = 0;
        gv.font = overlay_font->fid;
        overlay_gc = XCreateGC(ctl, ovwin, GCForeground | GCBackground | GCFont, &gv);
    }

    // Moves the children to their places in a window of this size; x_mutex
    // held.
    void place_children(int width, int height) {
        if (!usable() || !glwin) return;
        int x, y, gw, gh;
        drawable_geometry(width, height, &x, &y, &gw, &gh);
        XMoveResizeWindow(ctl, glwin, x, y, unsigned(gw), unsigned(gh));
        if (ovwin) XMoveWindow(ctl, ovwin, 0, height - overlay_height());
        XFlush(ctl);
    }

    // Shows the overlay's lines; x_mutex held.
    void draw_overlay_text() {
        if (!ovwin || !overlay_gc || !usable()) return;
        std::string lines[2];
        {
            std::lock_guard<std::mutex> g(overlay_mutex);
            lines[0] = overlay_lines[0];
            lines[1] = overlay_lines[1];
        }
        const int line = overlay_font->ascent + overlay_font->descent;
        for (int i = 0; i < 2; ++i) {
            std::string text = lines[i];
            text.resize(kOverlayColumns, ' ');  // covers a longer line before it
            XDrawImageString(ctl, ovwin, overlay_gc, kOverlayInset, kOverlayInset + i * line + overlay_font->ascent,
                             text.data(), int(text.size()));
        }
        XFlush(ctl);
    }

    // Takes the overlay's figures about once a second (event thread,
    // x_mutex held): frames shown and the process's CPU time over the wall
    // time since the last; kept as they are while no frame is shown (the
    // show's pause).
    void tick_overlay() {
        if (!overlay) return;
        const bigtime_t now = system_time();
        const uint64 n = swaps.load();
        if (overlay_since == 0) {
            overlay_since = now;
            overlay_cpu_since = process_cpu_time();
            overlay_swaps_since = n;
            return;
        }
        if (now - overlay_since < kOverlayInterval) return;
        const bigtime_t cpu = process_cpu_time();
        if (n != overlay_swaps_since) {
            const double wall = double(now - overlay_since);
            char fps[32], load[32];
            std::snprintf(fps, sizeof fps, "FPS: %.1f", double(n - overlay_swaps_since) * 1e6 / wall);
            std::snprintf(load, sizeof load, "Load: %.1f%%", double(cpu - overlay_cpu_since) * 100.0 / wall);
            {
                std::lock_guard<std::mutex> g(overlay_mutex);
                overlay_lines[0] = fps;
                overlay_lines[1] = load;
            }
            draw_overlay_text();
        }
        overlay_since = now;
        overlay_cpu_since = cpu;
        overlay_swaps_since = n;
    }

    // Destroys our X window (never the parent) on ctl, x_mutex held.
    void destroy_window() {
        if (win && !window_gone.load() && !conn_dead.load()) {
            xcb_connection_t* c = XGetXCBConnection(ctl);
            xcb_ok(c, xcb_destroy_window_checked(c, win));
        }
        win = glwin = ovwin = 0;
    }

    // Makes the context current on ctx's drawable for the calling thread,
    // or unbinds it once the window is lost.
    void bind() {
        if (!ctx || conn_dead.load()) return;
        if (!usable()) {
            unbind();
            return;
        }
        glXMakeCurrent(gl, glwin, ctx);
        if (!renderer_known) {
            renderer_known = true;
            const int forced = software_override;
            software.store(forced >= 0 ? forced != 0
                                       : is_software_renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
        }
    }
    // Leaves the calling thread without a current context (also on a
    // broken connection: a direct context needs no reply to let go).
    void unbind() {
        if (!ctx) return;
        glXMakeCurrent(gl, None, nullptr);
    }

    // One-time swap set-up on the holder thread: swap interval 1 where GLX
    // offers it.
    void setup_swap() {
        swap_setup_done = true;
        const char* ext = glXQueryExtensionsString(gl, DefaultScreen(gl));
        if (has_extension(ext, "GLX_EXT_swap_control")) {
            auto f = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
            if (f) f(gl, glwin, 1);
        } else if (has_extension(ext, "GLX_MESA_swap_control")) {
            auto f = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
            if (f) f(1);
        } else if (has_extension(ext, "GLX_SGI_swap_control")) {
            auto f = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
            if (f) f(1);
        }
    }

    // Sleeps until the next frame's deadline, one frame period after the
    // last; a frame late by less than a period keeps the rate, a later one
    // starts the count afresh.  StopPacing ends the wait at once.
    void pace() {
        const bigtime_t period = frame_period_for(software.load(), frame_delay);
        const bigtime_t now = system_time();
        bigtime_t due = next_deadline + period;
        if (next_deadline == 0 || due + period < now) due = now;
        next_deadline = due;
        if (due <= now) return;
        std::unique_lock<std::mutex> g(pace_mutex);
        pace_cv.wait_for(g, std::chrono::microseconds(due - now), [this] { return pacing_stopped; });
    }

    // Applies a new window size (event thread): updates the frame and
    // calls FrameResized when the size really changed.
    void size_changed(int width, int height) {
        BRect b;
        {
            std::lock_guard<std::mutex> g(geom_mutex);
            BRect f = w->frame_;
            if (int(f.Width()) + 1 == width && int(f.Height()) + 1 == height) return;
            w->frame_ = BRect(f.left, f.top, f.left + float(width - 1), f.top + float(height - 1));
            b = BRect(0, 0, float(width - 1), float(height - 1));
        }
        {
            std::lock_guard<std::mutex> g(x_mutex);
            place_children(width, height);
        }
        w->FrameResized(b.Width(), b.Height());
    }

    // Handles one event on the event thread, without x_mutex.
    void dispatch(const XEvent& ev) {
        switch (ev.type) {
        case ConfigureNotify:
            if (ev.xconfigure.window == win) {
                size_changed(ev.xconfigure.width, ev.xconfigure.height);
            } else if (embedded && ev.xconfigure.window == parent) {
                std::lock_guard<std::mutex> g(x_mutex);
                if (usable()) {
                    XMoveResizeWindow(ctl, win, 0, 0, unsigned(ev.xconfigure.width),
                                      unsigned(ev.xconfigure.height));
                    XFlush(ctl);
                }
            }
            break;
        case Expose:
            if (ev.xexpose.window == ovwin && ev.xexpose.count == 0) {
                std::lock_guard<std::mutex> g(x_mutex);
                draw_overlay_text();
            }
            break;
        case DestroyNotify:
            if (ev.xdestroywindow.window == win || (embedded && ev.xdestroywindow.window == parent)) {
                window_gone.store(true);
                report_loss();
            }
            break;
        case ClientMessage:
            if (ev.xclient.window == win && Atom(ev.xclient.message_type) == wm_protocols &&
                Atom(ev.xclient.data.l[0]) == wm_delete) {
                if (w->QuitRequested()) w->Hide();
            }
            break;
        default:
            break;
        }
    }

    // The event thread: reads ctl until asked to stop or the connection dies.
    void event_loop() {
        const int fd = ConnectionNumber(ctl);
        std::vector<XEvent> batch;
        while (!stop.load() && !conn_dead.load()) {
            batch.clear();
            {
                std::lock_guard<std::mutex> g(x_mutex);
                if (!conn_dead.load()) tick_overlay();
                while (!conn_dead.load() && XPending(ctl) > 0) {
                    XEvent ev;
                    XNextEvent(ctl, &ev);
                    batch.push_back(ev);
                }
            }
            for (const XEvent& ev : batch) {
                if (stop.load()) break;
                dispatch(ev);
            }
            if (!batch.empty() || stop.load() || conn_dead.load()) continue;
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, kEventPollMs) > 0 && (fds[1].revents & POLLIN)) {
                char buf[16];
                while (read(wake[0], buf, sizeof buf) > 0) {
                }
            }
        }
        if (delete_on_exit.load()) {
            events.detach();
            delete w;
        }
    }

    // Asks the event thread to end and waits for it (unless we are it).
    void stop_events() {
        stop.store(true);
        {
            std::lock_guard<std::mutex> g(ctx_mutex);
            ctx_cv.notify_all();
        }
        if (wake[1] >= 0) {
            const char c = 1;
            (void)!write(wake[1], &c, 1);
        }
        if (events.joinable() && events.get_id() != std::this_thread::get_id()) events.join();
    }

    bool on_event_thread() const { return events.get_id() == std::this_thread::get_id(); }
};

BDirectGLWindow::BDirectGLWindow(BRect frame, const char* title, int32 look, int32 feel, uint32 flags,
                                 uint32 workspace, const GLWindowOptions& options)
    : BWindow(frame, title, look, feel, flags, workspace), x_(new Impl(this)) {
    x_->ctl = x_->open_connection();
    x_->gl = x_->open_connection();
    if (!x_->ctl || !x_->gl) {
        std::fprintf(stderr, "quindle: cannot open X display \"%s\" (is $DISPLAY set to a running X server?)\n",
                     printable(XDisplayName(nullptr)).c_str());
        return;
    }
    if (pipe2(x_->wake, O_NONBLOCK | O_CLOEXEC) != 0) x_->wake[0] = x_->wake[1] = -1;
    x_->overlay = options.frame_rate_overlay;
    x_->frame_delay = options.frame_delay_us < 0 ? 0 : options.frame_delay_us;
    x_->software_override = options.software_renderer < 0 ? -1 : options.software_renderer != 0;
    {
        std::lock_guard<std::mutex> g(x_->x_mutex);
        x_->wm_protocols = XInternAtom(x_->ctl, "WM_PROTOCOLS", False);
        x_->wm_delete = XInternAtom(x_->ctl, "WM_DELETE_WINDOW", False);
        const unsigned long parent = options.parent_xid;
        x_->embedded = parent != 0;
        x_->parent = Window(parent);
        xcb_connection_t* c = XGetXCBConnection(x_->ctl);
        if (x_->embedded) {
            // The parent's existence and size changes, asked for by checked
            // requests so that a bad id fails here and not in a handler.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            if (!xcb_ok(c, xcb_change_window_attributes_checked(c, x_->parent, XCB_CW_EVENT_MASK, &mask))) {
                std::fprintf(stderr, "quindle: parent X window 0x%lx does not exist; expected a live window id\n",
                             parent);
                x_->window_gone.store(true);
                x_->report_loss();
                return;
            }
        }
        if (!x_->create_window(0, 0, frame)) {
            std::fprintf(stderr, "quindle: cannot create a window in X window 0x%lx (it has gone)\n", parent);
            x_->window_gone.store(true);
            x_->report_loss();
            return;
        }
    }
    x_->events = std::thread([this] { x_->event_loop(); });
}

BDirectGLWindow::~BDirectGLWindow() {
    x_->stop_events();
    if (x_->ctx && x_->gl && !x_->conn_dead.load()) glXDestroyContext(x_->gl, x_->ctx);
    x_->ctx = nullptr;
    if (x_->ctl) {
        std::lock_guard<std::mutex> g(x_->x_mutex);
        x_->destroy_window();
        if (x_->colormap && !x_->conn_dead.load()) XFreeColormap(x_->ctl, x_->colormap);
        if (x_->overlay_gc && !x_->conn_dead.load()) XFreeGC(x_->ctl, x_->overlay_gc);
        if (x_->overlay_font && !x_->conn_dead.load()) XFreeFont(x_->ctl, x_->overlay_font);
    }
    for (Display* d : {x_->ctl, x_->gl})
        if (d) XCloseDisplay(d);
    for (int fd : x_->wake)
        if (fd >= 0) close(fd);
    delete x_;
}

status_t BDirectGLWindow::InitializeGL(uint32 preferred, uint32, uint32, uint32, uint32) {
    Impl& x = *x_;
    if (!x.gl || !x.usable()) return B_ERROR;
    int error_base = 0, event_base = 0;
    if (!glXQueryExtension(x.gl, &error_base, &event_base)) return B_ERROR;
    const GLConfigRow& row = kGLConfigs[preferred ? 1 : 0];
    const std::vector<int> attributes = fbconfig_attributes(row);
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(x.gl, DefaultScreen(x.gl), attributes.data(), &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return B_ERROR;
    }
    // GLX lists deeper depth buffers first; the cheapest configuration that
    // meets the row draws the same picture (a 32-bit depth buffer costs
    // Mesa's software renderer a good part of every frame).
    GLXFBConfig config = nullptr;
    XVisualInfo* vi = nullptr;
    long best = 0;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* candidate = glXGetVisualFromFBConfig(x.gl, configs[i]);
        if (!candidate) continue;
        const long cost = fbconfig_cost(x.gl, configs[i]);
        if (!vi || cost < best) {
            if (vi) XFree(vi);
            vi = candidate;
            config = configs[i];
            best = cost;
        } else {
            XFree(candidate);
        }
    }
    XFree(configs);
    if (!vi) return B_ERROR;
    const VisualID want = vi->visualid;
    const int depth = vi->depth;
    XFree(vi);

    GLXContext ctx = glXCreateNewContext(x.gl, config, GLX_RGBA_TYPE, nullptr, True);
    if (!ctx && !row.direct_only) ctx = glXCreateNewContext(x.gl, config, GLX_RGBA_TYPE, nullptr, False);
    if (!ctx) return B_ERROR;

    {
        // The window must have the configuration's visual: remake it (it is
        // still hidden, normally) when the first one does not.
        std::lock_guard<std::mutex> g(x.x_mutex);
        if (x.visual != want) {
            const bool was_mapped = x.mapped;
            x.destroy_window();
            if (!x.create_window(want, depth, Frame())) {
                x.window_gone.store(true);
                x.report_loss();
            } else if (was_mapped) {
                XMapWindow(x.ctl, x.win);
                XFlush(x.ctl);
            }
        }
    }
    if (!x.usable()) {
        glXDestroyContext(x.gl, ctx);
        return B_ERROR;
    }
    if (x.ctx) glXDestroyContext(x.gl, x.ctx);
    x.ctx = ctx;
    x.swap_setup_done = false;
    return B_OK;
}

void BDirectGLWindow::MakeCurrent() {
    Impl& x = *x_;
    const std::thread::id me = std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> g(x.ctx_mutex);
        if (x.holder == me) return;
        // The event thread gives up waiting when the window is quitting, so
        // that a hook it runs (FrameResized) cannot hold up the quit.
        const bool abortable = x.on_event_thread();
        ++x.waiting;
        x.ctx_cv.notify_all();
        x.ctx_cv.wait(g, [&] { return x.holder == std::thread::id() || (abortable && x.stop.load()); });
        --x.waiting;
        x.ctx_cv.notify_all();
        if (x.holder != std::thread::id()) return;
        x.holder = me;
        ++x.handoffs;
    }
    x.bind();
}

void BDirectGLWindow::ReleaseCurrent() {
    Impl& x = *x_;
    {
        std::lock_guard<std::mutex> g(x.ctx_mutex);
        if (x.holder != std::this_thread::get_id()) return;
    }
    x.unbind();
    std::lock_guard<std::mutex> g(x.ctx_mutex);
    x.holder = std::thread::id();
    x.ctx_cv.notify_all();
}

void BDirectGLWindow::YieldCurrent() {
    Impl& x = *x_;
    {
        std::lock_guard<std::mutex> g(x.ctx_mutex);
        if (x.holder != std::this_thread::get_id() || x.waiting == 0) return;
    }
    x.unbind();
    {
        std::unique_lock<std::mutex> g(x.ctx_mutex);
        x.holder = std::thread::id();
        const uint64 before = x.handoffs;
        x.ctx_cv.notify_all();
        // Wait until a waiter has taken it (or none is left), so that we do
        // not take it straight back.
        x.ctx_cv.wait(g, [&] { return x.handoffs != before || x.waiting == 0; });
    }
    MakeCurrent();
}

void BDirectGLWindow::SwapBuffers() {
    Impl& x = *x_;
    if (x.ctx && x.usable()) {
        if (!x.swap_setup_done) x.setup_swap();
        glXSwapBuffers(x.gl, x.glwin);
        x.swaps.fetch_add(1);
    }
    if (x.ctx && !x.usable() && !x.unbound_after_loss) {
        // The window or the connection has gone: no GL call may reach the
        // drawable any more (Mesa would re-size it from a failed query).
        x.unbound_after_loss = true;
        x.unbind();
    }
    x.pace();
}

void BDirectGLWindow::Show() {
    Impl& x = *x_;
    {
        std::lock_guard<std::mutex> g(x.x_mutex);
        if (x.ctl && x.usable()) {
            if (x.embedded)
                XMapWindow(x.ctl, x.win);
            else
                XMapRaised(x.ctl, x.win);
            XFlush(x.ctl);
        }
        x.mapped = true;
    }
    BWindow::Show();
}

void BDirectGLWindow::Hide() {
    Impl& x = *x_;
    {
        std::lock_guard<std::mutex> g(x.x_mutex);
        if (x.ctl && x.usable()) {
            XUnmapWindow(x.ctl, x.win);
            XFlush(x.ctl);
        }
        x.mapped = false;
    }
    BWindow::Hide();
}

void BDirectGLWindow::Sync() {
    Impl& x = *x_;
    std::lock_guard<std::mutex> g(x.x_mutex);
    if (x.ctl && !x.conn_dead.load()) XSync(x.ctl, False);
    // Events that XSync read are waiting in Xlib's queue: wake the reader.
    if (x.wake[1] >= 0) {
        const char c = 1;
        (void)!write(x.wake[1], &c, 1);
    }
}

BRect BDirectGLWindow::Bounds() const {
    std::lock_guard<std::mutex> g(x_->geom_mutex);
    return BRect(0, 0, frame_.Width(), frame_.Height());
}

BRect BDirectGLWindow::Frame() const {
    std::lock_guard<std::mutex> g(x_->geom_mutex);
    return frame_;
}

void BDirectGLWindow::Quit() {
    if (x_->on_event_thread()) {
        // The event thread cannot wait for itself: it deletes the window
        // once it has left its loop.
        x_->delete_on_exit.store(true);
        x_->stop.store(true);
        return;
    }
    // No hook may run on the event thread while the subclass goes away.
    x_->stop_events();
    BWindow::Quit();
}

bool BDirectGLWindow::QuitRequested() { return true; }

unsigned long BDirectGLWindow::XWindowId() const {
    std::lock_guard<std::mutex> g(x_->x_mutex);
    return x_->win;
}

bool BDirectGLWindow::IsDisconnected() const { return x_->window_gone.load() || x_->conn_dead.load(); }

uint64 BDirectGLWindow::SwapCount() const { return x_->swaps.load(); }

void BDirectGLWindow::StopPacing() {
    std::lock_guard<std::mutex> g(x_->pace_mutex);
    x_->pacing_stopped = true;
    x_->pace_cv.notify_all();
}

BRect BDirectGLWindow::SetDrawableFrame(BRect r) {
    Impl& x = *x_;
    const BRect b = Bounds();
    const int width = int(b.Width()) + 1, height = int(b.Height()) + 1;
    std::lock_guard<std::mutex> g(x.x_mutex);
    x.drawable_limited = true;
    x.drawable = r;
    int left, top, gw, gh;
    x.drawable_geometry(width, height, &left, &top, &gw, &gh);
    if (x.ctl && x.usable() && x.glwin) {
        XMoveResizeWindow(x.ctl, x.glwin, left, top, unsigned(gw), unsigned(gh));
        // GL must find the drawable at its new size when it draws next.
        XSync(x.ctl, False);
        if (x.wake[1] >= 0) {
            const char c = 1;
            (void)!write(x.wake[1], &c, 1);
        }
    }
    return BRect(float(left), float(top), float(left + gw - 1), float(top + gh - 1));
}

bigtime_t BDirectGLWindow::FramePeriod() const { return frame_period_for(x_->software.load(), x_->frame_delay); }

std::string BDirectGLWindow::OverlayText() const {
    std::lock_guard<std::mutex> g(x_->overlay_mutex);
    return x_->overlay_lines[0].empty() ? std::string() : x_->overlay_lines[0] + "\n" + x_->overlay_lines[1];
}
