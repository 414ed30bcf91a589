// quindle end to end on private X servers: the show in its own window and
// full screen, how each ends, a display without GLX, and an X server that
// goes away.
#include <gtest/gtest.h>

#include "session.h"
#include "quindle_version.h"
#include "session_bus.h"
#include "task_switches.h"

#include <X11/keysym.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// How long a show nobody sees is watched for wake-ups.
constexpr std::chrono::seconds kSleepingSpan{3};
// How long it must have been quiet before that: longer than the show's
// pause (2 s), which may end once after the window went out of sight.
constexpr std::chrono::milliseconds kSettledSpan{2500};

// The --window show's own window, once it is there.
Window show_window(Session& s) {
    Window w = 0;
    wait_until([&] { return (w = s.find_named("Quindle " QUINDLE_VERSION)) != 0; }, 60s, 50ms);
    return w;
}

// Runs the --window show and waits until its window shows the cube; *w is
// that window, or 0 when it never came or never showed the cube.
std::unique_ptr<Child> start_window_show(Session& s, const std::string& picture, Window* w) {
    auto q = s.run({"--window"});
    *w = show_window(s);
    if (*w && !wait_for_cube(s, *w, picture, 60s)) *w = 0;
    return q;
}

TEST(ShowTest, WindowShowsTheCubeMovingAndEndsOnSigterm) {
    Session s(1280, 1024);
    ASSERT_TRUE(s.ok());
    auto q = s.run({"--window"});
    Window w = show_window(s);
    ASSERT_NE(w, 0u) << q->err();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 768);
    ASSERT_TRUE(wait_for_cube(s, w, "window_cube")) << q->err();

    // The cube stands near the middle of the window.
    Image first = s.shot(w);
    Census c = census(first);
    EXPECT_NEAR((c.left + c.right) / 2.0, 512, 100);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, 384, 100);

    // The picture changes: the cube moves.
    Image second;
    EXPECT_TRUE(wait_until([&] { return count_different(first, second = s.shot(w), 40) > 500u; }, 60s, 50ms))
        << keep_picture(second, "window_second");

    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
}

// On a screen where 1024x768 does not fit in 90 %, the window is the
// largest 4:3 size that does; --geometry is taken as given.
TEST(ShowTest, WindowFitsASmallScreenAndGeometryIsTakenAsGiven) {
    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    struct Case {
        std::vector<std::string> args;
        int width, height;
    };
    const Case cases[] = {
        {{"--window"}, 920, 690},
        {{"--window", "--geometry", "1000x700"}, 1000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        auto q = s.run(c.args);
        Window w = show_window(s);
        ASSERT_NE(w, 0u) << q->err();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
        // The next run finds its own window.
        ASSERT_TRUE(wait_until([&] { return s.find_named("Quindle " QUINDLE_VERSION) == 0; }, 10s, 50ms));
    }
}

// A show whose window is covered draws nothing, and no thread of the
// process wakes at all (not for a poll, a timer or a watcher) until
// something happens: uncovered, it moves again, and a signal still ends it.
TEST(ShowTest, CoveredWindowWakesNoThreadUntilUncovered) {
    Session s(1280, 1024);
    ASSERT_TRUE(s.ok());
    Window w = 0;
    auto q = start_window_show(s, "covered_cube", &w);
    ASSERT_NE(w, 0u) << q->err();
    const Window cover = s.make_window(0, 0, 1280, 1024, 0x000000);
    ASSERT_TRUE(task_switches::wait_until_quiet(q->pid(), kSettledSpan, 60s)) << "the show never stopped waking with its window covered";
    const task_switches::Counts before = task_switches::of(q->pid());
    // A span of time is what is measured here, not a wait for an event.
    std::this_thread::sleep_for(kSleepingSpan);
    const task_switches::Counts after = task_switches::of(q->pid());
    EXPECT_EQ(task_switches::total_between(before, after), 0)
        << "woke in " << kSleepingSpan.count() << " s: " << task_switches::woken_between(before, after);
    ASSERT_FALSE(q->wait(0ms)) << q->err();
    XDestroyWindow(s.display(), cover);
    XSync(s.display(), False);
    const Image shown = s.shot(w);
    Image later;
    EXPECT_TRUE(wait_until([&] { return count_different(shown, later = s.shot(w), 40) > 500u; }, 60s, 50ms))
        << keep_picture(later, "uncovered_still");
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

TEST(ShowTest, SignalsEndTheShowDuringItsPause) {
    Session s;
    ASSERT_TRUE(s.ok());
    // The real module, whose show starts with its pause (made long).
    auto q = s.run({"--window", "--rots", "10", "--module", QUINDLE_PAUSE_MODULE});
    Window w = show_window(s);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_cube(s, w, "pause_cube"));
    // In the pause the picture stands still (frames during moves always
    // differ).
    Image last = s.shot(w);
    auto still_since = std::chrono::steady_clock::now();
    const bool paused = wait_until([&] {
        Image now = s.shot(w);
        const auto t = std::chrono::steady_clock::now();
        if (count_different(last, now, 8) > 0) {
            last = now;
            still_since = t;
            return false;
        }
        return t - still_since > 400ms;
    }, 60s, 40ms);
    ASSERT_TRUE(paused) << keep_picture(last, "pause_never");
    // A solved cube shows three faces of one colour each.
    Census c = census(last);
    EXPECT_EQ(c.sticker_colours(c.total / 500), 3) << keep_picture(last, "pause_solved");
    EXPECT_LE(q->signal_and_wait(SIGINT, 10s), kSignalBound);
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
}

// Ways a user ends the --window show.
enum class Close { KeyQ, KeyEscape, WindowManager };
struct CloseCase {
    Close how;
    const char* name;
};
constexpr CloseCase kCloseCases[] = {
    {Close::KeyQ,          "q"},
    {Close::KeyEscape,     "Escape"},
    {Close::WindowManager, "window manager's close"},
};

// The signals that end the show, each with status 0.
struct SignalCase {
    int sig;
    const char* name;
};
constexpr SignalCase kEndSignals[] = {
    {SIGTERM, "SIGTERM"},
    {SIGINT,  "SIGINT"},
    {SIGHUP,  "SIGHUP"},
};

// Even when the show cannot end by itself (its X server hangs, so every
// thread that talks to it blocks), a signal ends the process within the
// bound with status 0, and no grab is left once the server goes on.
TEST(ShowTest, SignalsEndAFullscreenShowWhoseServerHangs) {
    Session s(640, 480);
    ASSERT_TRUE(s.ok());
    for (const SignalCase& c : kEndSignals) {
        SCOPED_TRACE(c.name);
        auto q = s.run({"--fullscreen"});
        ASSERT_TRUE(wait_until([&] { return s.find_override_redirect() != 0; }, 60s, 50ms)) << q->err();
        ASSERT_TRUE(wait_for_cube(s, 0, "hung_cube", 60s)) << q->err();
        s.freeze_server();
        EXPECT_LE(q->signal_and_wait(c.sig, 10s), kSignalBound);
        s.resume_server();
        ASSERT_FALSE(q->running());
        EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_TRUE(s.can_grab()) << "a grab was left behind";
    }
}

TEST(ShowTest, SighupEndsTheShowLikeSigterm) {
    Session s;
    ASSERT_TRUE(s.ok());
    Window w = 0;
    auto q = start_window_show(s, "sighup_cube", &w);
    ASSERT_NE(w, 0u) << q->err();
    EXPECT_LE(q->signal_and_wait(SIGHUP, 10s), kSignalBound);
    EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_TRUE(wait_until([&] { return s.find_named("Quindle " QUINDLE_VERSION) == 0; }, 10s, 50ms)) << "window left behind";
}

// Whether `sig` is blocked in every thread of process `pid` now (the
// program blocks it for the whole process before its first thread starts).
bool blocked_in(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigBlk:", 0) == 0) return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Whether process `pid` runs `program` (its exec has happened).
bool runs(pid_t pid, const std::string& program) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    return n > 0 && std::string(buf, size_t(n)) == program;
}

// A signal very soon after exec.  Once the program has had the chance to
// block the signals (seen in /proc before the signal is sent) the end is
// status 0; before that -- only the dynamic loader's work comes first --
// the signal's default action may still end it.  Either way it is gone at
// once.
TEST(ShowTest, SignalSoonAfterExecEndsTheProgramAtOnce) {
    Session s;
    ASSERT_TRUE(s.ok());
    char real[PATH_MAX];
    ASSERT_NE(realpath(quindle_program().c_str(), real), nullptr);
    int blocked_runs = 0;
    for (int delay_ms : {1, 5, 20}) {
        for (const SignalCase& c : kEndSignals) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(delay_ms) + " ms after exec");
            auto q = s.run({"--window"});
            ASSERT_TRUE(wait_until([&] { return runs(q->pid(), real); }, 60s, 0ms));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            const bool blocked = blocked_in(q->pid(), c.sig);
            EXPECT_LE(q->signal_and_wait(c.sig, 10s), kSignalBound);
            ASSERT_FALSE(q->running());
            if (blocked) {
                ++blocked_runs;
                EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
                EXPECT_EQ(q->status(), 0) << q->err();
            } else {
                EXPECT_TRUE((q->exited() && q->status() == 0) || q->term_signal() == c.sig)
                    << "status " << q->status() << ", signal " << q->term_signal() << ": " << q->err();
            }
            std::printf("%s %d ms after exec: %s, %s\n", c.name, delay_ms, blocked ? "blocked" : "not yet blocked",
                        q->exited() ? ("exit " + std::to_string(q->status())).c_str()
                                    : ("signal " + std::to_string(q->term_signal())).c_str());
        }
    }
    // A run that waits until the signals are blocked: the path above that
    // must end with status 0 is always taken at least once.
    for (const SignalCase& c : kEndSignals) {
        SCOPED_TRACE(std::string(c.name) + " once blocked");
        auto q = s.run({"--window"});
        ASSERT_TRUE(wait_until([&] { return runs(q->pid(), real) && blocked_in(q->pid(), c.sig); }, 60s, 0ms));
        EXPECT_LE(q->signal_and_wait(c.sig, 10s), kSignalBound);
        ASSERT_FALSE(q->running());
        EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
        EXPECT_EQ(q->status(), 0) << q->err();
    }
    std::printf("%d of 9 early signals found the signals blocked\n", blocked_runs);
}

TEST(ShowTest, WindowEndsOnQEscapeOrClose) {
    Session s;
    ASSERT_TRUE(s.ok());
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.name);
        auto q = s.run({"--window"});
        Window w = show_window(s);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(wait_for_cube(s, w, "close_cube"));
        // Another key does nothing.
        s.send_key(w, XK_a);
        EXPECT_FALSE(q->wait(300ms));
        switch (c.how) {
            case Close::KeyQ: s.send_key(w, XK_q); break;
            case Close::KeyEscape: s.send_key(w, XK_Escape); break;
            case Close::WindowManager: s.send_close(w); break;
        }
        ASSERT_TRUE(q->wait(10s));
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_TRUE(wait_until([&] { return s.find_named("Quindle " QUINDLE_VERSION) == 0; }, 10s, 50ms)) << "window left behind";
    }
}

// Inputs that end the full-screen show.
enum class Input { Motion, Key, Button };
struct InputCase {
    Input what;
    const char* name;
};
constexpr InputCase kInputCases[] = {
    {Input::Motion, "pointer motion"},
    {Input::Key,    "key"},
    {Input::Button, "button"},
};

TEST(ShowTest, FullscreenCoversTheScreenAndEndsOnAnyInput) {
    constexpr int kWidth = 800, kHeight = 600;
    Session s(kWidth, kHeight);
    ASSERT_TRUE(s.ok());
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.name);
        auto q = s.run({"--fullscreen"});
        Window w = 0;
        ASSERT_TRUE(wait_until([&] { return (w = s.find_override_redirect()) != 0; }, 10s, 50ms)) << q->err();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
        EXPECT_EQ(a.width, kWidth);
        EXPECT_EQ(a.height, kHeight);
        ASSERT_TRUE(wait_for_cube(s, 0, "fullscreen_cube"));
        Census cube = census(s.shot());
        EXPECT_NEAR((cube.left + cube.right) / 2.0, kWidth / 2, 80);
        EXPECT_NEAR((cube.top + cube.bottom) / 2.0, kHeight / 2, 80);
        EXPECT_FALSE(q->wait(300ms)) << "ended with no input";
        switch (c.what) {
            case Input::Motion:
                XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, 10, 10);
                XSync(s.display(), False);
                break;
            case Input::Key: s.send_key(w, XK_space); break;
            case Input::Button: s.send_button(w); break;
        }
        ASSERT_TRUE(q->wait(10s));
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, kWidth / 2, kHeight / 2);
        XSync(s.display(), False);
    }
}

// Another client destroying the show's own GL window ends the show
// cleanly, as a closed window would: status 0 and nothing on stderr (not
// a failure to start OpenGL).
TEST(ShowTest, ItsGlWindowDestroyedByAnotherClientIsACleanEnd) {
    Session s;
    ASSERT_TRUE(s.ok());
    Window w = 0;
    auto q = start_window_show(s, "gl_gone_cube", &w);
    ASSERT_NE(w, 0u) << q->err();
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    ASSERT_TRUE(XQueryTree(s.display(), w, &root, &parent, &kids, &n));
    ASSERT_EQ(n, 1u) << "the show's window holds one GL window";
    XDestroyWindow(s.display(), kids[0]);
    XFree(kids);
    XSync(s.display(), False);
    ASSERT_TRUE(q->wait(60s)) << "goes on without its window";
    EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

TEST(ShowTest, NoGlxReportsTwiceAndExitsOne) {
    Session s(640, 480, {"-extension", "GLX"});
    ASSERT_TRUE(s.ok());
    auto q = s.run({"--window"});
    ASSERT_TRUE(q->wait(10s)) << "hangs without GLX";
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 1);
    EXPECT_EQ(q->out(), "Error in InitializeGL()!\nError in InitializeGL()!\n");
    EXPECT_NE(q->err().find("GLX"), std::string::npos) << q->err();
}

TEST(ShowTest, XServerGoingAwayEndsTheProgram) {
    Session s;
    ASSERT_TRUE(s.ok());
    auto q = s.run({"--window"});
    Window w = show_window(s);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_cube(s, w, "server_gone_cube"));
    s.kill_server();
    ASSERT_TRUE(q->wait(30s)) << "hangs after the server went away";
    EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
    EXPECT_EQ(q->status(), 1);
    // One line, however many of its threads saw the connection break.
    const std::string err = q->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("lost the connection to the X server"), std::string::npos) << err;
}

}  // namespace

namespace {

// The settings panel is no show, but a signal must still end it.
TEST(ShowTest, SigtermEndsTheSettingsPanelToo) {
    Session s(640, 480);
    ASSERT_TRUE(s.ok());
    PrivateSessionBus bus(s.display_name());  // ends what the panel starts on it
    ASSERT_TRUE(bus.ok());
    auto q = s.run({"--config"}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(wait_until([&] { return s.find_named("Quindle settings") != 0; }, 10s, 50ms)) << q->err();
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_FALSE(q->running());
}

}  // namespace
