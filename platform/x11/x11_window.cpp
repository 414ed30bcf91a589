/*
 * Keeps one X window, with a GL drawable and an overlay as its children, on two connections: ctl_
 * for windows and events, gl_ for GLX. Open connects, makes the window unmapped and starts the
 * event thread; CreateContext may then remake the window in the visual that GLX needs. The event
 * thread reads events in batches under x_mutex_ and handles them without it, so that handlers can
 * lock it and call the client. A loss is recorded in window_gone_ or conn_dead_, which usable()
 * combines. The destructor ends the thread before it releases what the thread uses.
 */
#include "platform/x11/x11_window.h"
#include "platform/x11/x11_gl_backend.h"

#include "platform/kits/kernel.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/gl/visibility.h"
#include "platform/x11/x11_window_properties.h"

#include <X11/Xatom.h>
#include <X11/extensions/dpms.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

// A window id as the messages write it: 0x and lower-case hex.
std::string hex_window_id(unsigned long id) {
    // Room for the longest 64-bit id: two characters of prefix, sixteen digits and the terminator
    // make 19.
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// How often the event thread looks at viewability and DPMS while the
// drawable is viewable and not obscured.
constexpr bigtime_t kViewCheckInterval = 1000000;

// Sends a checked XCB request's outcome home: true when it succeeded.
bool xcb_ok(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    // Waits for the server's answer, so each call costs a round trip. An error is heap memory that
    // the caller has to free.
    xcb_generic_error_t* e = xcb_request_check(c, cookie);
    if (!e) return true;
    std::free(e);
    return false;
}

// The number of the screen whose root window is window w's root, -1 when w
// does not exist (asked through XCB: the error comes back here).
int screen_of(Display* d, Window w) {
    xcb_connection_t* c = XGetXCBConnection(d);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(w)), &error);
    std::free(error);
    if (!g) return -1;
    const Window root = g->root;
    std::free(g);
    for (int i = 0; i < ScreenCount(d); ++i)
        if (RootWindow(d, i) == root) return i;
    return -1;
}

}  // namespace

std::unique_ptr<GLBackend> make_x11_gl_backend(GLBackendClient& client) {
    return std::unique_ptr<GLBackend>(new X11Window(client));
}

X11Window::X11Window(GLBackendClient& client) : client_(client) {}

void X11Window::on_io_exit(Display* d, void* self) {
    // Xlib takes the display's user lock for good before it calls us,
    // expecting the process to exit; give it back, or every later use of
    // this Display (ours, or libGL's at exit) would wait for ever.
    XUnlockDisplay(d);
    // Runs on whichever thread was using the connection, perhaps with x_mutex_ already held, as in
    // event_loop's XPending; locking it here would deadlock. The flag is set before the report, so
    // Lost() is already true when the client hears of it.
    X11Window* x = static_cast<X11Window*>(self);
    x->conn_dead_.store(true);
    x->client_.BackendLost();
}

Display* X11Window::open_connection() {
    Display* d = XOpenDisplay(nullptr);
    if (d) XSetIOErrorExitHandler(d, &X11Window::on_io_exit, this);
    return d;
}

void X11Window::lose_window() {
    // Open and CreateContext call this with x_mutex_ held, so BackendLost must not call back into
    // a method that locks it.
    window_gone_.store(true);
    client_.BackendLost();
}

// Needed after a use of ctl_ that may have read from the socket. Events then sit in Xlib's queue
// where poll cannot see them, and the thread would sleep on them.
void X11Window::wake_events() { wake_.Wake(); }

// On failure the connections stay open for the destructor to close. No event thread has been
// started then, so StopEvents has nothing to join.
bool X11Window::Open(BRect frame, const char* title, const GLWindowOptions& options) {
    title_ = title ? title : "";
    frame_ = frame;
    ctl_ = open_connection();
    gl_ = open_connection();
    if (!ctl_ || !gl_) {
        std::fprintf(stderr, "quindle: %s\n",
                     with_values(_("cannot open X display \"{1}\" (is $DISPLAY set to a running X server?)"),
                                 {printable(XDisplayName(nullptr))})
                         .c_str());
        return false;
    }
    context_.SetConnection(gl_);
    overlay_on_.store(options.frame_rate_overlay);
    close_listener_ = options.input;
    icon_ = options.icon;
    keep_back_ = options.keep_back_buffer;
    {
        std::lock_guard<std::mutex> g(x_mutex_);
        wm_protocols_ = XInternAtom(ctl_, "WM_PROTOCOLS", False);
        wm_delete_ = XInternAtom(ctl_, "WM_DELETE_WINDOW", False);
        const unsigned long parent = options.parent_xid;
        embedded_ = parent != 0;
        parent_ = Window(parent);
        xcb_connection_t* c = XGetXCBConnection(ctl_);
        if (embedded_) {
            // The parent's existence and size changes, asked for by checked
            // requests so that a bad id fails here and not in a handler.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            if (!xcb_ok(c, xcb_change_window_attributes_checked(c, parent_, XCB_CW_EVENT_MASK, &mask))) {
                std::fprintf(stderr, "quindle: %s\n",
                             with_values(_("parent X window {1} does not exist; expected a live window id"),
                                         {hex_window_id(parent)})
                                 .c_str());
                lose_window();
                return false;
            }
            // If the parent vanishes just before this, the result is -1, screen() falls back to
            // the default screen, and create_window fails on the missing parent.
            screen_ = screen_of(ctl_, parent_);
        }
        int dpms_event = 0, dpms_error = 0;
        has_dpms_ = DPMSQueryExtension(ctl_, &dpms_event, &dpms_error) && DPMSCapable(ctl_);
        // No GLX configuration is chosen yet, so the window starts with the screen's default
        // visual; CreateContext replaces it if that one does not match.
        if (!create_window(0, 0, frame)) {
            // create_window gives no reason, so the parent is looked up again to tell one that has
            // gone from a refusal by the server.
            std::string why;
            if (!embedded_)
                why = with_values(_("cannot create a top-level X window on screen {1}"), {std::to_string(screen())});
            else if (screen_of(ctl_, parent_) < 0)
                why = with_values(_("cannot create a window in X window {1} (it has gone)"), {hex_window_id(parent)});
            else
                why = with_values(_("the X server refused a window inside X window {1}"), {hex_window_id(parent)});
            std::fprintf(stderr, "quindle: %s\n", why.c_str());
            lose_window();
            return false;
        }
    }
    // Started last, because the thread reads close_listener_, has_dpms_ and the atoms without a
    // lock.
    events_ = std::thread([this] { event_loop(); });
    return true;
}

X11Window::~X11Window() {
    // The order matters: the event thread uses ctl_ and must end first, and the context goes
    // before the window it draws on. With a broken connection the steps below only forget their
    // ids and send no requests for them.
    StopEvents();
    context_.Destroy(gl_ && !conn_dead_.load());
    if (ctl_) {
        std::lock_guard<std::mutex> g(x_mutex_);
        destroy_window();
        if (colormap_ && !conn_dead_.load()) XFreeColormap(ctl_, colormap_);
        overlay_.Free(!conn_dead_.load());
    }
    for (Display* d : {ctl_, gl_})
        if (d) XCloseDisplay(d);
}

// With vis 0, or a visual the screen does not list, the default visual is used; depth ends as the
// depth of the visual used. On failure win_ is left as it was, which is 0 for both callers.
bool X11Window::create_window(VisualID vis, int depth, BRect frame) {
    xcb_connection_t* c = XGetXCBConnection(ctl_);
    const int scr = screen();
    const Window root = RootWindow(ctl_, scr);
    const Window under = embedded_ ? parent_ : root;
    Visual* xvis = nullptr;
    if (vis) {
        XVisualInfo tmpl;
        tmpl.visualid = vis;
        tmpl.screen = scr;
        int n = 0;
        if (XVisualInfo* vi = XGetVisualInfo(ctl_, VisualIDMask | VisualScreenMask, &tmpl, &n)) {
            xvis = vi->visual;
            depth = vi->depth;
            XFree(vi);
        }
    }
    if (!xvis) {
        xvis = DefaultVisual(ctl_, scr);
        depth = DefaultDepth(ctl_, scr);
    }
    // A colormap belongs to one visual, so each new window gets its own.
    if (colormap_) XFreeColormap(ctl_, colormap_);
    colormap_ = XCreateColormap(ctl_, root, xvis, AllocNone);

    // The frame's edges are inclusive: left 0 and right 639 make 640 pixels.
    const int width = int(frame.Width()) + 1, height = int(frame.Height()) + 1;
    const Window id = xcb_generate_id(c);
    // The values must stand in the order of the mask's bits. The border pixel and colormap are
    // given because a window whose visual differs from its parent's would otherwise be refused
    // with BadMatch.
    const uint32_t values[] = {0, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE, uint32_t(colormap_)};
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    // Checked because the parent can vanish at any moment. X refuses a size of zero, so an empty
    // frame becomes one pixel each way.
    if (!xcb_ok(c, xcb_create_window_checked(c, uint8_t(depth), id, under, int16_t(frame.left), int16_t(frame.top),
                                             uint16_t(width > 0 ? width : 1), uint16_t(height > 0 ? height : 1), 0,
                                             XCB_WINDOW_CLASS_INPUT_OUTPUT, XVisualIDFromVisual(xvis), mask,
                                             values)))
        return false;
    win_ = id;
    visual_ = XVisualIDFromVisual(xvis);
    create_children(xvis, depth, width > 0 ? width : 1, height > 0 ? height : 1);
    if (!embedded_) {
        // The frame is the program's choice: it covers what it was given.
        WindowPlacement place;
        place.x = int(frame.left);
        place.y = int(frame.top);
        place.width = width;
        place.height = height;
        place.position = HintSource::Program;
        set_top_level_properties(ctl_, win_, title_, place, icon_);
        // Makes the window manager ask through a ClientMessage, handled in dispatch, where it
        // might otherwise cut the connection.
        XSetWMProtocols(ctl_, win_, &wm_delete_, 1);
    }
    XFlush(ctl_);
    return true;
}

void X11Window::create_children(Visual* xvis, int depth, int width, int height) {
    xcb_connection_t* c = XGetXCBConnection(ctl_);
    const BRect d = clamp_drawable(drawable_limited_, drawable_, width, height);
    glwin_ = xcb_generate_id(c);
    // Its exposures ask for the picture again; its visibility tells whether
    // anybody can see what GL draws.
    const uint32_t gl_values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE, uint32_t(colormap_)};
    // Checked, so that the window exists before GLX (on the other
    // connection) is asked to draw on it.
    if (!xcb_ok(c, xcb_create_window_checked(c, uint8_t(depth), glwin_, win_, int16_t(d.left), int16_t(d.top),
                                             uint16_t(d.Width() + 1), uint16_t(d.Height() + 1), 0,
                                             XCB_WINDOW_CLASS_INPUT_OUTPUT, XVisualIDFromVisual(xvis),
                                             XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK |
                                                 XCB_CW_COLORMAP,
                                             gl_values)))
        glwin_ = 0;
    // Nothing appears until Show maps win_. After a refusal glwin_ is 0, and place_children,
    // SetDrawableFrame and check_view then leave the drawable alone.
    if (glwin_) xcb_map_window(c, glwin_);
    // Created after the drawable, because X stacks a new window above its siblings.
    if (overlay_on_.load())
        overlay_.Create(ctl_, win_, xvis, depth, colormap_, width, height, drawable_limited_ ? &d : nullptr);
}

void X11Window::place_children(int width, int height) {
    if (!usable() || !glwin_) return;
    const BRect d = clamp_drawable(drawable_limited_, drawable_, width, height);
    XMoveResizeWindow(ctl_, glwin_, int(d.left), int(d.top), unsigned(d.Width() + 1), unsigned(d.Height() + 1));
    // Makes BufferAge answer 0 until a swap has taken up the new count.
    drawable_changes_.fetch_add(1);
    overlay_.Place(width, height, drawable_limited_ ? &d : nullptr);
    XFlush(ctl_);
}

void X11Window::destroy_window() {
    if (win_ && !window_gone_.load() && !conn_dead_.load()) {
        xcb_connection_t* c = XGetXCBConnection(ctl_);
        // The outcome is ignored: the window may have gone with its parent, and the check keeps
        // that error from the process's handler. The server destroys the children along with it,
        // so their ids are just cleared.
        xcb_ok(c, xcb_destroy_window_checked(c, win_));
    }
    win_ = glwin_ = 0;
    overlay_.Forget();
}

status_t X11Window::CreateContext(bool preferred, int samples) {
    if (!gl_ || !usable()) return B_ERROR;
    const GLConfigRow& row = gl_config_row(preferred);
    GlxChoice choice;
    if (!choose_glx_config(gl_, screen(), row, samples, keep_back_, &choice)) return B_ERROR;
    // Made before the window is touched, so a failure here leaves the present window as it was.
    GLXContext ctx = create_glx_context(gl_, choice, row);
    if (!ctx) return B_ERROR;
    {
        // The window must have the configuration's visual: remake it (it is
        // still hidden, normally) when the first one does not.
        std::lock_guard<std::mutex> g(x_mutex_);
        if (visual_ != choice.visual) {
            // A remade window starts unmapped, so one already shown has to be mapped again below.
            const bool was_mapped = mapped_;
            destroy_window();
            if (!create_window(choice.visual, choice.depth, frame_)) {
                lose_window();
            } else if (was_mapped) {
                XMapWindow(ctl_, win_);
                XFlush(ctl_);
            }
            wake_events();
        }
    }
    if (!usable()) {
        // context_ does not own ctx until Adopt, so it has to be destroyed here.
        glXDestroyContext(gl_, ctx);
        return B_ERROR;
    }
    context_.Adopt(ctx, screen(), choice.keeps_back);
    return B_OK;
}

std::string X11Window::RendererName() { return gl_ ? glx_renderer_name(gl_, screen()) : ""; }

bool X11Window::Bind() {
    if (!context_.Exists() || conn_dead_.load()) return false;
    // The caller may still have the context bound from an earlier frame, so a loss releases it as
    // well as refusing.
    if (!usable()) {
        Unbind();
        return false;
    }
    context_.Bind(glwin_);
    return true;
}

void X11Window::Unbind() { context_.Unbind(); }

// An age of 0 means the back buffer's contents cannot be relied on. If the drawable has changed 3
// times and the last swap recorded 2, the answer is 0; the next swap records 3, and after that
// context_ is asked again.
int X11Window::BufferAge() {
    if (!context_.Exists() || !usable()) return 0;
    // A drawable changed since the last swap may have new buffers.
    if (drawable_changes_.load() != swapped_changes_) return 0;
    return context_.BackAge(glwin_);
}

bool X11Window::SwapBuffers() {
    bool shown = false;
    if (context_.Exists() && usable()) {
        // Read before the swap, so a change during it is not missed. If 4 is read and the event
        // thread makes it 5 meanwhile, 4 is recorded and BufferAge still sees a difference.
        const uint32 changes = drawable_changes_.load();
        context_.Swap(glwin_);
        if (changes != swapped_changes_) {
            // The drawable was resized or moved: the buffers of the next
            // frame may be new.
            swapped_changes_ = changes;
            context_.DrawableRemade();
        }
        shown = true;
    }
    // Tested afresh, since the loss may come to light during the swap itself. The flag makes this
    // happen once.
    if (context_.Exists() && !usable() && !unbound_after_loss_) {
        // The window or the connection has gone: no GL call may reach the
        // drawable any more (Mesa would re-size it from a failed query).
        unbound_after_loss_ = true;
        Unbind();
    }
    return shown;
}

void X11Window::Show() {
    std::lock_guard<std::mutex> g(x_mutex_);
    if (ctl_ && usable()) {
        // A top-level window is raised as it appears; an embedded one keeps its place among its
        // siblings.
        if (embedded_)
            XMapWindow(ctl_, win_);
        else
            XMapRaised(ctl_, win_);
        XFlush(ctl_);
        // Whatever this read from the connection is the event thread's.
        wake_events();
    }
    // CreateContext reads this to decide whether a remade window is mapped.
    mapped_ = true;
}

void X11Window::Hide() {
    std::lock_guard<std::mutex> g(x_mutex_);
    if (ctl_ && usable()) {
        // The client hears that the drawable is unseen when the event thread reads the
        // UnmapNotify, not from here.
        XUnmapWindow(ctl_, win_);
        XFlush(ctl_);
        wake_events();
    }
    mapped_ = false;
}

void X11Window::Sync() {
    std::lock_guard<std::mutex> g(x_mutex_);
    if (ctl_ && !conn_dead_.load()) XSync(ctl_, False);
    // Events that XSync read are waiting in Xlib's queue: wake the reader.
    wake_events();
}

BRect X11Window::SetDrawableFrame(BRect r) {
    std::lock_guard<std::mutex> g(x_mutex_);
    const int width = int(frame_.Width()) + 1, height = int(frame_.Height()) + 1;
    drawable_limited_ = true;
    // Kept as requested and not as clamped, so that place_children starts from the full request at
    // each new window size. Without a usable window the request is still stored.
    drawable_ = r;
    const BRect d = clamp_drawable(true, r, width, height);
    if (ctl_ && usable() && glwin_) {
        XMoveResizeWindow(ctl_, glwin_, int(d.left), int(d.top), unsigned(d.Width() + 1), unsigned(d.Height() + 1));
        drawable_changes_.fetch_add(1);
        overlay_.Place(width, height, &d);
        // GL must find the drawable at its new size when it draws next.
        XSync(ctl_, False);
        wake_events();
    }
    return d;
}

void X11Window::ShowOverlay(const std::string& first, const std::string& second) {
    std::lock_guard<std::mutex> g(x_mutex_);
    if (ctl_ && usable()) {
        overlay_.Show(first, second);
        wake_events();
    }
}

void X11Window::SetPowerLevelSource(std::function<int()> level) {
    std::lock_guard<std::mutex> g(power_mutex_);
    power_source_ = std::move(level);
}

bool X11Window::power_hides() {
    std::function<int()> source;
    {
        // Copied under the lock and called outside it, so the source may itself call
        // SetPowerLevelSource.
        std::lock_guard<std::mutex> g(power_mutex_);
        source = power_source_;
    }
    // A source takes precedence over the server and is consulted even where DPMS is absent.
    if (source) return power_level_hides(true, source());
    if (!has_dpms_) return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // Callers must not hold x_mutex_, which is not recursive; check_view closes its locked block
    // before calling this.
    std::lock_guard<std::mutex> g(x_mutex_);
    if (conn_dead_.load() || !DPMSInfo(ctl_, &level, &enabled)) return false;
    return power_level_hides(enabled != False, level);
}

void X11Window::check_view() {
    {
        // Checked through XCB: a drawable destroyed meanwhile is an error
        // that comes back here.
        std::lock_guard<std::mutex> g(x_mutex_);
        if (!usable() || !glwin_) return;
        xcb_connection_t* c = XGetXCBConnection(ctl_);
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, glwin_), &error);
        // X calls a window viewable only if its ancestors are mapped too, so an unmapped frame
        // around it shows up here. This can only clear the flag; a VisibilityNotify sets it again.
        // A failed query leaves it unchanged.
        if (a && a->map_state != XCB_MAP_STATE_VIEWABLE) viewable_ = false;
        std::free(a);
        std::free(error);
    }
    power_off_ = power_hides();
    report_seen();
}

void X11Window::report_seen() {
    const bool seen = viewable_ && !obscured_ && !power_off_;
    // If the monitor goes off and the window is then unmapped, the client hears false once, not
    // twice.
    if (seen == reported_seen_) return;
    reported_seen_ = seen;
    client_.BackendSeen(seen);
}

unsigned long X11Window::NativeWindowId() const {
    // The id changes when CreateContext remakes the window, and is 0 when there is none.
    std::lock_guard<std::mutex> g(x_mutex_);
    return win_;
}

void X11Window::size_changed(int width, int height) {
    {
        std::lock_guard<std::mutex> g(x_mutex_);
        // A ConfigureNotify also comes for a mere move, which stops here. For width 640 at left
        // 10, the line below sets right to 649, which reads back as 640.
        if (int(frame_.Width()) + 1 == width && int(frame_.Height()) + 1 == height) return;
        frame_ = BRect(frame_.left, frame_.top, frame_.left + float(width - 1), frame_.top + float(height - 1));
        place_children(width, height);
    }
    // Called after the lock is released, so the client may call SetDrawableFrame and the like from
    // here.
    client_.BackendResized(width, height);
}

void X11Window::dispatch(const XEvent& ev) {
    switch (ev.type) {
    case ConfigureNotify:
        if (ev.xconfigure.window == win_) {
            size_changed(ev.xconfigure.width, ev.xconfigure.height);
        } else if (embedded_ && ev.xconfigure.window == parent_) {
            std::lock_guard<std::mutex> g(x_mutex_);
            if (usable()) {
                // Fills the parent from its top-left corner. The ConfigureNotify this causes on
                // win_ then runs size_changed, which tells the client.
                XMoveResizeWindow(ctl_, win_, 0, 0, unsigned(ev.xconfigure.width), unsigned(ev.xconfigure.height));
                XFlush(ctl_);
            }
        }
        break;
    case Expose:
        // X sends exposures in runs that count down, say 2, 1, 0; acting on the last gives one
        // redraw for the run.
        if (ev.xexpose.count != 0) break;
        if (ev.xexpose.window == overlay_.window()) {
            std::lock_guard<std::mutex> g(x_mutex_);
            if (usable()) overlay_.Redraw();
        } else if (ev.xexpose.window == glwin_) {
            client_.BackendDamaged();
        }
        break;
    case VisibilityNotify:
        // Sent only to a viewable window: it is viewable now.
        if (ev.xvisibility.window == glwin_) {
            // Taken before the flags change, so the timer is set only when checking begins; a
            // further VisibilityNotify does not put off a check already due. DPMS is asked at once
            // because its state may have changed while no timer ran.
            const bool was_checking = checking();
            viewable_ = true;
            obscured_ = ev.xvisibility.state == VisibilityFullyObscured;
            if (checking()) {
                power_off_ = power_hides();
                if (!was_checking) next_check_ = system_time() + kViewCheckInterval;
            }
            report_seen();
        }
        break;
    case UnmapNotify:
        if (ev.xunmap.window == win_ || (embedded_ && ev.xunmap.window == parent_)) {
            viewable_ = false;
            report_seen();
        }
        break;
    case DestroyNotify:
        // Remaking the window in CreateContext is not a loss: it holds x_mutex_ throughout, so by
        // the time this event can be read win_ no longer has the old id.
        if (ev.xdestroywindow.window == win_ || (embedded_ && ev.xdestroywindow.window == parent_)) lose_window();
        break;
    case ClientMessage:
        if (ev.xclient.window == win_ && Atom(ev.xclient.message_type) == wm_protocols_ &&
            Atom(ev.xclient.data.l[0]) == wm_delete_) {
            if (close_listener_)
                close_listener_(GLInput{GLInputKind::Close});
            else
                client_.BackendCloseRequested();
        }
        break;
    default:
        break;
    }
}

void X11Window::event_loop() {
    // Linux allows 15 characters in a thread name, and this one has exactly 15.
    pthread_setname_np(pthread_self(), "GLwindow_events");
    const int fd = ConnectionNumber(ctl_);
    std::vector<XEvent> batch;
    while (!stop_.load() && !conn_dead_.load()) {
        batch.clear();
        {
            std::lock_guard<std::mutex> g(x_mutex_);
            // A break inside XPending comes back here through on_io_exit, so the flag is tested on
            // each turn.
            while (!conn_dead_.load() && XPending(ctl_) > 0) {
                XEvent ev;
                XNextEvent(ctl_, &ev);
                batch.push_back(ev);
            }
        }
        for (const XEvent& ev : batch) {
            // A handler may have asked for the stop, after which the rest of the batch is dropped.
            if (stop_.load()) break;
            dispatch(ev);
        }
        // Handling a batch may itself have moved events into Xlib's queue, so the queue is looked
        // at again before sleeping.
        if (!batch.empty() || stop_.load() || conn_dead_.load()) continue;
        // No timer unless the drawable is viewable and not obscured.
        int timeout_ms = -1;
        if (checking()) {
            const bigtime_t now = system_time();
            if (now >= next_check_) {
                next_check_ = now + kViewCheckInterval;
                check_view();
                continue;  // the check may have read events
            }
            // Rounds microseconds up to milliseconds: 1 left gives 1, where plain division would
            // give 0 and spin until the check is due.
            timeout_ms = int((next_check_ - now + 999) / 1000);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) wake_.Drain();
    }
    if (done_hook_.load()) {
        // The client's deletion runs the destructor on this very thread, which cannot join itself,
        // and destroying a joinable std::thread ends the process.
        events_.detach();
        // The client deletes us: touch nothing after this.
        client_.BackendEventThreadDone();
    }
}

void X11Window::StopEvents() {
    // Set before the wake; the other way round the thread could wake, find no stop and sleep
    // again.
    stop_.store(true);
    wake_events();
    if (events_.joinable() && !OnEventThread()) events_.join();
}

void X11Window::StopEventsFromEventThread() {
    // Meant for the event thread, which is then not in poll and needs no wake. The loop ends after
    // the event in hand and then reports to the client.
    done_hook_.store(true);
    stop_.store(true);
}
