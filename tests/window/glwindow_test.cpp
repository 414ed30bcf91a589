// The GL window stand-in: geometry and mapping, the context hand-over,
// paced swaps, the window manager's close, embedding in another X window,
// and losing the window, the parent or the X server mid-show.
#include <gtest/gtest.h>  // before X11's macros

#include "platform/glwindow.h"
#include "thread_state.h"
#include "x_events.h"
#include "window_fixture.h"
#include "xvfb.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives real windows on a private X server and judges them from outside, through a second X
// connection called viewer. The GLWindow fixture starts the server, points DISPLAY at it and
// installs the error handlers; Embedded adds a foreign parent window on top of that. Requests on
// two connections have no order between them, so a test calls the window's Sync before viewer
// reads its state, and polls with wait_until for what other threads bring about. Windows are made
// with new and ended by Lock and then Quit, after the test thread has given up any context it
// holds.
std::atomic<int> g_x_errors{0};
// Stands in for the host's error handlers: counts, never exits.
int count_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}
int ignore_io_error(Display*) { return 0; }

constexpr uint32 kOpts = 0x20003;

class GLWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // Must come before a test makes its window, so that the window connects to this server and
        // not to the desktop's.
        setenv("DISPLAY", server.name().c_str(), 1);
        XSetErrorHandler(count_error);
        XSetIOErrorHandler(ignore_io_error);
        viewer = XOpenDisplay(server.name().c_str());
        ASSERT_NE(viewer, nullptr);
    }
    void TearDown() override {
        // XCloseDisplay still talks to the server, so it is used only while the server lives;
        // after a kill the connection is abandoned instead.
        if (viewer && !server_killed) XCloseDisplay(viewer);
        if (server_killed) abandon_connection(viewer);
    }
    XWindowAttributes attributes(unsigned long w) {
        // Zeroed first, so a failed query gives width 0 and IsUnmapped (which is 0) rather than
        // stray stack values.
        XWindowAttributes a{};
        XGetWindowAttributes(viewer, Window(w), &a);
        return a;
    }
    // A shown 200 x 200 window whose context is current on this thread.
    BDirectGLWindow* open_current(const GLWindowOptions& options = GLWindowOptions()) {
        BDirectGLWindow* w = new BDirectGLWindow(BRect(0, 0, 199, 199), "gl", 1, 0, 0, 0, options);
        EXPECT_EQ(w->InitializeGL(1, kOpts, 1, 0, 0), B_OK);
        w->Show();
        // The context belongs to one thread at a time, so the thread that calls this must also be
        // the one that calls close_current.
        w->MakeCurrent();
        return w;
    }
    // Gives the context up and quits the window.
    static void close_current(BDirectGLWindow* w) {
        // Release comes first, while the window still exists and on the thread that holds the
        // context. Quit needs the lock and ends the window, so w must not be used afterwards.
        w->ReleaseCurrent();
        w->Lock();
        w->Quit();
    }
    // Declared first and so destroyed last: the server outlives the application object below, and
    // TearDown has dealt with viewer before either goes.
    PrivateXServer server{800, 600};
    Display* viewer = nullptr;
    // Set by a test that kills the server itself; it tells TearDown which way to drop viewer.
    bool server_killed = false;
    BApplication app{"application/x-vnd.quindle-test"};
};

// Counts the window manager's close requests and refuses them.
class CloseCounter : public BDirectGLWindow {
public:
    explicit CloseCounter(BRect frame, const GLWindowOptions& options = GLWindowOptions())
        : BDirectGLWindow(frame, "closer", 1, 0, 0, B_CURRENT_WORKSPACE, options) {}
    bool QuitRequested() override {
        // Atomic because the test thread polls the count while the window answers the close
        // message.
        ++asked;
        return false;
    }
    std::atomic<int> asked{0};
};

TEST_F(GLWindow, CoversItsFrameTitledAndHiddenUntilShow) {
    BDirectGLWindow* w = new BDirectGLWindow(BRect(10, 20, 329, 259), "Quindle 2.0", 1, 0, 0);
    // BRect edges are inclusive: 10 to 329 is 320 pixels across, and Bounds moves that to 0 to
    // 319. The X window must then be 320 wide, not 319.
    EXPECT_EQ(w->Bounds(), BRect(0, 0, 319, 239));
    ASSERT_NE(w->NativeWindowId(), 0u);
    ASSERT_EQ(w->InitializeGL(1, kOpts, 1, 0, 0), B_OK);
    // Makes sure the server has handled the window's own requests before viewer asks about them.
    w->Sync();
    XWindowAttributes a = attributes(w->NativeWindowId());
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.map_state, IsUnmapped);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(viewer, Window(w->NativeWindowId()), &name));
    EXPECT_STREQ(name, "Quindle 2.0");
    XFree(name);

    w->Show();
    w->Sync();
    EXPECT_EQ(attributes(w->NativeWindowId()).map_state, IsViewable);
    w->Hide();
    w->Sync();
    EXPECT_EQ(attributes(w->NativeWindowId()).map_state, IsUnmapped);
    // Kept now because the window object cannot be asked once it has quit.
    const unsigned long id = w->NativeWindowId();
    w->Lock();
    w->Quit();
    XSync(viewer, False);
    // A baseline taken after the XSync, so that errors from earlier requests are already counted.
    // Asking about the destroyed id must then add exactly one.
    const int errors = g_x_errors;
    XWindowAttributes gone;
    EXPECT_FALSE(XGetWindowAttributes(viewer, Window(id), &gone)) << "Quit destroys the X window";
    XSync(viewer, False);
    EXPECT_EQ(g_x_errors, errors + 1);
}

TEST_F(GLWindow, BothConfigurationsGiveADoubleBufferedContextWithDepth) {
    for (uint32 preferred : {1u, 0u}) {
        BDirectGLWindow* w = new BDirectGLWindow(BRect(0, 0, 99, 99), "gl", 1, 0, 0);
        ASSERT_EQ(w->InitializeGL(preferred, kOpts, 1, 0, 0), B_OK) << preferred;
        w->MakeCurrent();
        GLint depth = 0;
        GLboolean doubled = GL_FALSE;
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
        // The preferred configuration must give at least 24 depth bits; the fallback only has to
        // have a depth buffer at all.
        EXPECT_GE(depth, preferred ? 24 : 1) << preferred;
        EXPECT_TRUE(doubled) << preferred;
        w->ReleaseCurrent();
        EXPECT_EQ(glXGetCurrentContext(), nullptr);
        w->Lock();
        w->Quit();
    }
}

TEST_F(GLWindow, YieldHandsTheContextToAWaiterAndGetsItBack) {
    BDirectGLWindow* w = new BDirectGLWindow(BRect(0, 0, 99, 99), "gl", 1, 0, 0);
    ASSERT_EQ(w->InitializeGL(1, kOpts, 1, 0, 0), B_OK);
    w->MakeCurrent();
    // The current context is a per-thread property, so this handle is what both threads compare
    // against to show that one and the same context moves between them.
    const GLXContext mine = glXGetCurrentContext();
    ASSERT_NE(mine, nullptr);
    w->YieldCurrent();  // nobody waits: a no-op
    EXPECT_EQ(glXGetCurrentContext(), mine);

    std::atomic<bool> waiting{false}, had{false};
    std::atomic<pid_t> other_tid{0};
    std::thread other([&] {
        other_tid = thread_state::current_tid();
        // Set after other_tid, so once the test sees waiting it also reads a valid thread id.
        waiting = true;
        w->MakeCurrent();
        had = glXGetCurrentContext() == mine;
        glClearColor(1, 0, 0, 1);  // the context is usable here
        // Holds the context a while after had is set, so a yield that did not wait for the release
        // would come back without the context and fail the check on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        w->ReleaseCurrent();
    });
    ASSERT_TRUE(wait_until([&] { return waiting.load(); }, kEventBudgetMs));
    // The waiter is asleep in MakeCurrent.
    EXPECT_TRUE(thread_state::wait_until_sleeping(other_tid.load()));
    EXPECT_FALSE(had.load()) << "the waiter must not get the context before the holder yields";
    w->YieldCurrent();
    // Read before the join: it must already be true when YieldCurrent returns, not merely by the
    // time the thread ends.
    EXPECT_TRUE(had.load()) << "the yielder gets it back only after the waiter had it";
    EXPECT_EQ(glXGetCurrentContext(), mine);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[0], 1.0f) << "same context, state set by the other thread";
    other.join();
    w->ReleaseCurrent();
    w->Lock();
    w->Quit();
}

// CPU milliseconds this thread has used.
double thread_cpu_ms() {
    // This clock counts only the calling thread's running time, so time asleep adds nothing. That
    // is what lets the pacing test tell sleeping from spinning.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Burns `ms` of this thread's CPU time.
void burn_cpu(double ms) {
    // Measured in CPU time, not wall time, so being preempted on a busy machine does not shorten
    // the work done.
    const double start = thread_cpu_ms();
    while (thread_cpu_ms() - start < ms) {
    }
}

// The frame rate follows the renderer and the frame delay, never the spare
// CPU: cheap frames are not shown more often than the pace.
struct PaceCase {
    int software;       // GLWindowOptions::software_renderer
    bigtime_t delay_us;
    // The longer of the renderer's pace and the delay: 50000 wins over 16666, while a delay of
    // 1000 loses to 33333.
    bigtime_t period_us;  // between two shown frames
    int frames;
};
constexpr PaceCase kPaceCases[] = {
    // software  delay    period  frames
    {1,          0,       33333,  30},  // 30 a second
    {0,          0,       16666,  40},  // 60 a second
    {1,          100000,  100000, 10},
    {0,          50000,   50000,  15},
    {1,          1000,    33333,  20},  // a delay shorter than the pace changes nothing
};

TEST_F(GLWindow, SwapsKeepTheRenderersPaceOrTheDelayAndSleepBetween) {
    for (const PaceCase& c : kPaceCases) {
        SCOPED_TRACE("software " + std::to_string(c.software) + ", delay " + std::to_string(c.delay_us));
        GLWindowOptions options;
        options.software_renderer = c.software;
        options.frame_delay_us = c.delay_us;
        BDirectGLWindow* w = open_current(options);
        EXPECT_EQ(w->FramePeriod(), c.period_us);
        const double cpu0 = thread_cpu_ms();
        const double wall = time_ms([&] {
            for (int i = 0; i < c.frames; ++i) {
                glClear(GL_COLOR_BUFFER_BIT);
                w->SwapBuffers();
            }
        });
        const double cpu = thread_cpu_ms() - cpu0;
        const double period_ms = c.period_us / 1000.0;
        // The first swap does not wait, so n frames hold n - 1 periods, less 2% for timer slack.
        // For 30 frames at 33.333 ms that is 29 x 33.333 x 0.98, about 947 ms.
        EXPECT_GE(wall, (c.frames - 1) * period_ms * 0.98) << "never faster than the pace";
        // A loose ceiling for loaded machines: the same 30 frames may take up to about 4000 ms.
        EXPECT_LT(wall, c.frames * period_ms * 3 + 1000) << "the pace holds where frames are cheap";
        EXPECT_LT(cpu, wall / 2) << "the waiting between frames is sleep, not spinning";
        EXPECT_EQ(w->SwapCount(), uint64(c.frames));
        close_current(w);
    }
}

// Frames over their period's worth of CPU are shown as soon as they are
// drawn: the pacing adds no wait of its own to a late frame.
TEST_F(GLWindow, LateFramesAreShownWithoutWaiting) {
    GLWindowOptions software;
    software.software_renderer = 1;
    BDirectGLWindow* w = open_current(software);
    // Three late frames go by unmeasured, so the timing below covers a steady run of them. 40 ms
    // of work is more than the 33.3 ms period.
    for (int i = 0; i < 3; ++i) {
        burn_cpu(40);
        w->SwapBuffers();
    }
    double in_swaps = 0;
    for (int i = 0; i < 5; ++i) {
        burn_cpu(40);
        in_swaps += time_ms([&] { w->SwapBuffers(); });
    }
    // Five swaps may take 20 ms each on average, which leaves room for the swap itself. A full
    // period's wait in each would add up to about 167 ms and fail.
    EXPECT_LT(in_swaps, 100.0) << "no wait after frames that took longer than 1/30 s";
    close_current(w);
}

TEST_F(GLWindow, StopPacingEndsAPacingWaitAtOnce) {
    GLWindowOptions slow;
    slow.frame_delay_us = 5000000;  // 5 s between frames
    BDirectGLWindow* w = open_current(slow);
    w->SwapBuffers();  // the first frame: no wait
    // Taken here because inside the lambda it would name the stopper thread, not the one that is
    // going to sleep in SwapBuffers.
    const pid_t me = thread_state::current_tid();
    std::thread stopper([w, me] {
        // Once this thread sleeps in the pacing wait.
        thread_state::wait_until_sleeping(me);
        w->StopPacing();
    });
    const double second = time_ms([&] { w->SwapBuffers(); });
    stopper.join();
    EXPECT_LT(second, 2000.0) << "woken by StopPacing, not after the 5 s delay";
    // StopPacing has to last: a stop that only woke the current wait would let this swap sleep for
    // 5 s again.
    EXPECT_LT(time_ms([&] { w->SwapBuffers(); }), 1000.0) << "later swaps wait no more";
    close_current(w);
}

TEST_F(GLWindow, WindowManagerCloseCallsQuitRequested) {
    CloseCounter* w = new CloseCounter(BRect(0, 0, 99, 99));
    w->Show();
    w->Sync();
    send_wm_delete(viewer, Window(w->NativeWindowId()));
    EXPECT_TRUE(wait_until([&] { return w->asked.load() == 1; }, kEventBudgetMs));
    EXPECT_FALSE(w->IsHidden()) << "a refused close leaves the window open";
    w->Lock();
    w->Quit();
}

TEST_F(GLWindow, GLCubeWindowCloseAsksTheApplicationToQuit) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 199, 199));
    send_wm_delete(viewer, Window(w->NativeWindowId()));
    // The condition itself runs the application's message loop in short turns; RunFor returns
    // false once the quit request has been taken.
    EXPECT_TRUE(wait_until([&] { return !app.RunFor(10000); }, kEventBudgetMs)) << "a quit request reaches be_app";
    EXPECT_FALSE(w->IsHidden());
    w->Lock();
    w->Quit();
}

// A listener of the window's input hears the window manager's close, and
// then it is the listener's to decide: the window asks nothing itself.
TEST_F(GLWindow, AnInputListenerHearsTheCloseInsteadOfQuitRequested) {
    std::atomic<int> closes{0}, others{0};
    GLWindowOptions options;
    // The listener holds both counters by reference, so they are declared before the window and
    // the window quits before they go out of scope.
    options.input = [&](const GLInput& input) { (input.kind == GLInputKind::Close ? closes : others).fetch_add(1); };
    CloseCounter* w = new CloseCounter(BRect(0, 0, 99, 99), options);
    w->Show();
    w->Sync();
    send_wm_delete(viewer, Window(w->NativeWindowId()));
    EXPECT_TRUE(wait_until([&] { return closes.load() == 1; }, kEventBudgetMs));
    EXPECT_EQ(others.load(), 0);
    // Checked only after the listener has heard the close, so a zero here means the request was
    // not passed on as well.
    EXPECT_EQ(w->asked.load(), 0);
    w->Lock();
    w->Quit();
}

// The values of `w`'s _NET_WM_ICON (empty when it has none).
std::vector<long> icon_of(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // The length limit is in 32-bit units, so up to 1 << 20 values are read in one call.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        // Xlib hands format 32 data over as longs, which may be 64 bits wide and sign-extended.
        // The mask turns 0xffffffffff0000ff back into 0xff0000ff, the value the expected list
        // holds.
        for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xffffffffL);
    }
    // Outside the test above, since Xlib may allocate data even when the format is not the one
    // wanted.
    if (data) XFree(data);
    return values;
}

// A top-level window shows the icon its maker hands it, and none unless
// it is handed one: the platform has no icon of its own.
TEST_F(GLWindow, TopLevelWindowCarriesTheIconItIsHandedAndNoOther) {
    // Laid out as _NET_WM_ICON wants it: width, height, then 2 x 2 ARGB pixels. Three of the
    // pixels have the top bit set, which exercises the masking in icon_of.
    static const std::uint32_t kIcon[] = {2, 2, 0xff0000ff, 0xff00ff00, 0x80ff0000, 0x00000000};
    struct IconCase {
        const char* name;
        WindowIcon icon;
        std::vector<long> expected;
    };
    const IconCase cases[] = {
        {"handed an icon", WindowIcon{kIcon, std::size(kIcon)},
         std::vector<long>(std::begin(kIcon), std::end(kIcon))},
        {"handed none", WindowIcon{}, {}},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLWindowOptions options;
        options.icon = c.icon;
        BDirectGLWindow* w = new BDirectGLWindow(BRect(0, 0, 99, 99), "icon", 1, 0, 0, B_CURRENT_WORKSPACE, options);
        w->Show();
        w->Sync();
        EXPECT_EQ(icon_of(viewer, Window(w->NativeWindowId())), c.expected);
        w->Lock();
        w->Quit();
    }
}

class Embedded : public GLWindow {
protected:
    void SetUp() override {
        GLWindow::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the lines below could use a null viewer.
        if (HasFatalFailure()) return;
        parent = XCreateSimpleWindow(viewer, DefaultRootWindow(viewer), 50, 40, 400, 300, 0, 0, 0);
        XSelectInput(viewer, parent, KeyPressMask | StructureNotifyMask);
        // The parent must be mapped, since a child counts as viewable only when all its ancestors
        // are mapped.
        XMapWindow(viewer, parent);
        XSync(viewer, False);
    }
    // Options that embed a window in `parent`.
    GLWindowOptions inside() const {
        GLWindowOptions o;
        o.parent_xid = parent;
        return o;
    }
    Window parent = 0;
};

TEST_F(Embedded, IsAnUndecoratedChildThatLeavesInputToTheParent) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 399, 299), nullptr, ShowSeams(), inside());
    ASSERT_TRUE(w->RenderThreadStarted());
    w->Sync();
    Window root, up, *children = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(viewer, Window(w->NativeWindowId()), &root, &up, &children, &n));
    if (children) XFree(children);
    EXPECT_EQ(up, parent);
    const XWindowAttributes a = attributes(w->NativeWindowId());
    // Relative to the parent: the child sits at 0 although the parent itself was placed at 50.
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.width, 400);
    EXPECT_EQ(a.map_state, IsViewable);
    // all_event_masks joins what every client has selected on the window. X passes a key or
    // pointer event up to the parent only if nobody selected it on the child and the child does
    // not block it, hence this check and the next.
    EXPECT_EQ(a.all_event_masks & (KeyPressMask | ButtonPressMask | PointerMotionMask), 0);
    EXPECT_EQ(a.do_not_propagate_mask, 0);
    char* name = nullptr;
    EXPECT_FALSE(XFetchName(viewer, Window(w->NativeWindowId()), &name)) << "no title for the window manager";

    w->Lock();
    w->Quit();
    XSync(viewer, False);
    const XWindowAttributes p = attributes(parent);
    EXPECT_EQ(p.map_state, IsViewable) << "the parent is never hidden or destroyed";
    EXPECT_EQ(g_x_errors, 0);
}

TEST_F(Embedded, FollowsTheParentsSize) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 399, 299), nullptr, ShowSeams(), inside());
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 2; }, kEventBudgetMs));
    // Only the parent is resized; the child has to notice and resize itself. Its new bounds are
    // one less than the pixel size, 639 for 640.
    XResizeWindow(viewer, parent, 640, 200);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return w->resize_calls.load() > 0; }, kEventBudgetMs));
    EXPECT_EQ(w->resized_width.load(), 639.0f);
    EXPECT_EQ(w->resized_height.load(), 199.0f);
    const XWindowAttributes a = attributes(w->NativeWindowId());
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 200);
    // A change in the parent's size must not be taken for the loss of the parent.
    EXPECT_FALSE(app.IsQuitting());
    w->Lock();
    w->Quit();
}

TEST_F(Embedded, ParentDestroyedMidShowAsksToQuitAndStillQuitsQuickly) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 399, 299), nullptr, ShowSeams(), inside());
    w->speed = 1.5f;
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 5; }, kEventBudgetMs));
    // Destroying a window destroys its children too, so the show loses its own X window while its
    // render thread is still drawing.
    XDestroyWindow(viewer, parent);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return w->IsDisconnected(); }, kEventBudgetMs));
    EXPECT_TRUE(wait_until([&] { return !app.RunFor(10000); }, kEventBudgetMs)) << "B_QUIT_REQUESTED posted";
    // The render loop goes on harmlessly: it sleeps, as for any window not seen.
    EXPECT_TRUE(thread_state::wait_until_named_sleeps("GLCube_render_t"));
    EXPECT_LT(time_ms([w] {
                  w->Lock();
                  w->Quit();
              }),
              kQuitBoundMs);
}

TEST_F(Embedded, MissingParentFailsCleanly) {
    // With the sync done the server no longer knows the id, yet the parent variable keeps it, so
    // inside() below hands over a dead one.
    XDestroyWindow(viewer, parent);
    XSync(viewer, False);
    // Whatever the constructor prints on failing is captured and dropped from the test's output.
    testing::internal::CaptureStdout();
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 399, 299), nullptr, ShowSeams(), inside());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(w->RenderThreadStarted());
    EXPECT_TRUE(w->IsDisconnected());
    // No waiting here: the quit request must already be queued when the constructor returns, and
    // one pass over the queue finds it.
    app.RunFor(0);
    EXPECT_TRUE(app.IsQuitting());
    w->Lock();
    w->Quit();
    XSync(viewer, False);
    EXPECT_EQ(g_x_errors, 0) << "the bad id is handled without the process's error handler";
}

TEST_F(GLWindow, ServerGoneMidShowAsksToQuitWithoutCrashOrHang) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 399, 299));
    w->speed = 1.5f;
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 5; }, kEventBudgetMs));
    server.kill_now();
    // Set straight after the kill and before the first ASSERT, which can leave the test early;
    // TearDown must know by then that viewer's connection is dead.
    server_killed = true;
    ASSERT_TRUE(wait_until([&] { return w->IsDisconnected(); }, kEventBudgetMs));
    EXPECT_TRUE(wait_until([&] { return !app.RunFor(10000); }, kEventBudgetMs)) << "B_QUIT_REQUESTED posted";
    EXPECT_TRUE(thread_state::wait_until_named_sleeps("GLCube_render_t"));
    // Quit has no server left to answer it, so it must finish within the bound without waiting for
    // a reply.
    EXPECT_LT(time_ms([w] {
                  w->Lock();
                  w->Quit();
              }),
              kQuitBoundMs);
}

}  // namespace
