// The quindle program on headless Wayland compositors, with the native back
// end: the full-screen show on each output (the layer shell of sway and
// KWin, the full-screen toplevels of weston, mutter and gnome-shell), what
// ends it, a window nobody sees, its size and frame at 150 % and 200 %,
// its frame where the compositor draws none, GNOME's Overview, the
// picture against the X11 back end's and at
// scales 2 and 1.5 against scale 1's, and the faults.  $DISPLAY is unset
// for every Wayland run, so that nothing can fall back to X11.
#include <gtest/gtest.h>

#include "child.h"
#include "compositor.h"
#include "picture.h"
#include "picture_files.h"
#include "session.h"
#include "task_switches.h"

#include <algorithm>
#include <set>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

// Generous for a machine busy twice over; a healthy show is up in well
// under a second.
constexpr auto kStartBudget = 60s;
// The outputs' size.
constexpr int kWidth = 1920, kHeight = 1080;
// A window's title bar is at least this tall (logical pixels).
constexpr int kTitleBar = 16;
// Pixels that must differ between two pictures of a moving cube.
constexpr size_t kMoved = 500;
// A window nobody sees may use at most this much processor time a second.
constexpr double kHiddenCpuShare = 0.005;
constexpr auto kHiddenSpan = 3s;
// How long a hidden window's process must have been quiet before its
// wake-ups are counted: longer than the show's pause (2 s), which may end
// once after the window went out of sight.
constexpr auto kSettledSpan = 2500ms;

// Reads the file `name` of each thread of `pid` (/proc/PID/task/*/name)
// with `read`.
void for_each_thread(pid_t pid, const char* name, const std::function<void(std::istream&)>& read) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name + "/" + name);
            read(in);
        }
        closedir(d);
    }
}

// The processor time all threads of `pid` have used, in seconds.
double cpu_seconds(pid_t pid) {
    double total = 0;
    for_each_thread(pid, "schedstat", [&total](std::istream& in) {
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    });
    return total;
}

// The processes `pid` has started that still run (or wait to be reaped).
size_t child_processes(pid_t pid) {
    size_t n = 0;
    for_each_thread(pid, "children", [&n](std::istream& in) {
        for (long child; in >> child;) ++n;
    });
    return n;
}

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// A picture that holds still, once it is complete: two shots in a row agree.
Image settled_shot(const HeadlessCompositor& compositor, const std::string& output) {
    Image last = compositor.screenshot(output), now;
    wait_until(
        [&] {
            now = compositor.screenshot(output);
            const bool same = now.width > 0 && count_different(last, now, 0) == 0;
            last = now;
            return same;
        },
        kStartBudget, 50ms);
    return last;
}

class WaylandShow : public ::testing::TestWithParam<CompositorKind> {
protected:
    void SetUp() override { start(GetParam()); }
    void TearDown() override {
        if (!config_dir_.empty()) rmdir(config_dir_.c_str());
    }

    void start(CompositorKind kind, CompositorSetup setup = CompositorSetup{kWidth, kHeight}) {
        if (!HeadlessCompositor::installed(kind)) GTEST_SKIP() << HeadlessCompositor::name(kind) << " is not installed";
        compositor_ = std::make_unique<HeadlessCompositor>(kind, setup);
        ASSERT_TRUE(compositor_->ok()) << compositor_->log();
        char templ[] = "/tmp/quindle-wl-config-XXXXXX";
        if (mkdtemp(templ)) config_dir_ = templ;
    }
    bool sway() const { return compositor_->kind() == CompositorKind::Sway; }
    // The first output's name for a screenshot ("" is weston's one).
    std::string first_output() const { return sway() ? "HEADLESS-1" : ""; }

    // Runs quindle on the compositor with `args`, `env` added.
    std::unique_ptr<Child> run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
        for (const auto& [k, v] : compositor_->client_env()) env.emplace(k, v);
        env.emplace("XDG_CONFIG_HOME", config_dir_);
        return std::make_unique<Child>(quindle_program(), args, env);
    }

    // Waits until the output shows the cube; its picture then.
    bool wait_for_cube(Child& q, const std::string& output, Image* shot, const std::string& name) {
        const bool shown = wait_until(
            [&] {
                *shot = compositor_->screenshot(output);
                return q.wait(0ms) || (shot->width > 0 && shows_cube(census(*shot)));
            },
            kStartBudget, 50ms);
        if (shown && !q.wait(0ms)) return true;
        keep_shot(*shot, name);
        return false;
    }

    // Waits until the output's picture differs from `before` by kMoved pixels.
    bool wait_for_motion(const std::string& output, const Image& before) {
        return wait_until(
            [&] {
                const Image now = compositor_->screenshot(output);
                return now.width == before.width && count_different(before, now, 8) >= kMoved;
            },
            kStartBudget, 50ms);
    }

    std::unique_ptr<HeadlessCompositor> compositor_;
    std::string config_dir_;
};

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandShow,
                         ::testing::Values(CompositorKind::Sway, CompositorKind::Weston, CompositorKind::KWin,
                                           CompositorKind::Mutter),
                         [](const ::testing::TestParamInfo<CompositorKind>& item) {
                             switch (item.param) {
                             case CompositorKind::Sway: return "Sway";
                             case CompositorKind::Weston: return "Weston";
                             case CompositorKind::KWin: return "KWin";
                             case CompositorKind::Mutter: return "Mutter";
                             case CompositorKind::GnomeShell: return "GnomeShell";
                             }
                             return "Unknown";
                         });

// The layer shell on sway, a full-screen toplevel on weston: the output is
// black but for the cube, which turns.
TEST_P(WaylandShow, FullScreenCoversTheOutputAndTheCubeMoves) {
    auto q = run({"--fullscreen"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, first_output(), &shot, "fullscreen")) << q->err();
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    // Wait for a picture without anything but black around the cube: the
    // compositor's background must not show anywhere.
    size_t open = 0;
    const bool covered = wait_until(
        [&] {
            shot = compositor_->screenshot(first_output());
            open = uncovered(shot, census(shot));
            return open == 0;
        },
        kStartBudget, 50ms);
    EXPECT_TRUE(covered) << open << " pixels of the output are not covered: " << keep_shot(shot, "uncovered");
    const Census c = census(shot);
    EXPECT_NEAR((c.left + c.right) / 2, kWidth / 2, kWidth / 20) << "the cube is not centred";
    EXPECT_NEAR((c.top + c.bottom) / 2, kHeight / 2, kHeight / 10);
    EXPECT_TRUE(wait_for_motion(first_output(), shot)) << "the cube does not move";
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

TEST_P(WaylandShow, SignalsEndTheShowWithStatusZero) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        auto q = run({"--fullscreen"});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, first_output(), &shot, "signal")) << q->err();
        EXPECT_LE(q->signal_and_wait(sig, 10s), kSignalBound);
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
    }
}

TEST_P(WaylandShow, LosingTheCompositorEndsWithOneLineAndStatusOne) {
    auto q = run({"--fullscreen"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, first_output(), &shot, "loss")) << q->err();
    compositor_->kill_now();
    // Measured at about 25 ms (bench/wayland); the bound holds on a busy
    // machine.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(q->wait(30s)) << "hangs after the compositor went away";
    EXPECT_LE(std::chrono::steady_clock::now() - start, kSignalBound);
    EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
    EXPECT_EQ(q->status(), 1);
    const std::string err = q->err();
    EXPECT_EQ(lines(err), 1u) << err;
    EXPECT_NE(err.find("lost the connection to the Wayland compositor"), std::string::npos) << err;
}

// What ends a full-screen show on the compositors whose seats the tests
// can give input: a key, pointer motion, a button.
class WaylandInput : public WaylandShow {};

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandInput,
                         ::testing::Values(CompositorKind::KWin, CompositorKind::Mutter, CompositorKind::GnomeShell),
                         [](const ::testing::TestParamInfo<CompositorKind>& item) {
                             return item.param == CompositorKind::KWin     ? "KWin"
                                    : item.param == CompositorKind::Mutter ? "Mutter"
                                                                           : "GnomeShell";
                         });

TEST_P(WaylandInput, KeyMotionAndButtonEndTheFullScreenShow) {
    ASSERT_TRUE(compositor_->hold_input());
    struct Case {
        const char* what;
        std::function<bool()> act;
    };
    const Case cases[] = {
        {"a key", [this] { return compositor_->input_key("a"); }},
        {"pointer motion", [this] { return compositor_->input_motion(); }},
        {"a button", [this] { return compositor_->input_button(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = run({"--fullscreen"});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, first_output(), &shot, "input")) << q->err();
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(q->wait(kSignalBound)) << "the show did not end";
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
    }
}

// KDE Plasma's compositor: the layer shell, and fractional scales through
// wp_fractional_scale_v1.
class KWinShow : public WaylandShow {
protected:
    void SetUp() override {}
};

// Two outputs, a show on each from the one process, each output covered.
TEST_F(KWinShow, FullScreenCoversEachOfTwoOutputs) {
    CompositorSetup setup{kWidth, kHeight};
    setup.second_output = true;
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin, setup));
    if (IsSkipped()) return;
    auto q = run({"--fullscreen"});
    for (const char* output : {"Virtual-0", "Virtual-1"}) {
        SCOPED_TRACE(output);
        Image shot;
        size_t open = 0;
        const bool covered = wait_until(
            [&] {
                shot = compositor_->screenshot(output);
                if (q->wait(0ms) || shot.width == 0) return q->wait(0ms);
                const Census c = census(shot);
                open = uncovered(shot, c);
                return shows_cube(c) && open == 0;
            },
            kStartBudget, 50ms);
        ASSERT_FALSE(q->wait(0ms)) << q->err();
        EXPECT_TRUE(covered) << open << " pixels are not covered: " << keep_shot(shot, std::string("two_") + output);
        EXPECT_EQ(shot.width, kWidth);
    }
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

TEST_F(KWinShow, WindowIsTitledAndNamedForTheCompositor) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin, CompositorSetup{kWidth, kHeight}));
    if (IsSkipped()) return;
    auto q = run({"--window"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "", &shot, "kwin_title")) << q->err();
    const std::string windows = compositor_->kwin_windows();
    EXPECT_NE(windows.find("Quindle 2.0|quindle|quindle"), std::string::npos) << windows << compositor_->log();
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

// The frame of the show's window as KWin has it (logical pixels); false
// when KWin does not list it.
bool kwin_show_frame(const HeadlessCompositor& kwin, int* x, int* y, int* width, int* height) {
    std::istringstream lines(kwin.kwin_windows());
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("Quindle 2.0|quindle|quindle|");
        if (at == std::string::npos) continue;
        return std::sscanf(line.c_str() + at + 28, "%d,%d %dx%d", x, y, width, height) == 4;
    }
    return false;
}

// Where 1024x768 does not fit (a 1920x1080 panel at 150 % is 1280x720
// logical pixels), the window opens at the largest 4:3 size in 90 % of
// the output, its whole frame on the output; --geometry is taken as given.
TEST_F(KWinShow, WindowAndItsFrameFitTheOutputAtOneAndAHalf) {
    constexpr int kMaxFrame = 80;  // a title bar and borders, logical pixels
    CompositorSetup setup{1280, 720};
    setup.scale = 1.5;
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin, setup));
    if (IsSkipped()) return;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int width, height;  // the window's content, logical pixels
    };
    const Case cases[] = {
        {"no geometry", {"--window"}, 864, 648},
        {"--geometry", {"--window", "--geometry", "400x300"}, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = run(c.args);
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, "", &shot, "kwin_fit")) << q->err();
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(wait_until([&] { return kwin_show_frame(*compositor_, &x, &y, &width, &height); }, kStartBudget,
                               100ms))
            << compositor_->kwin_windows();
        // The content's size, and a frame around it no wider than a frame.
        EXPECT_GE(width, c.width);
        EXPECT_GE(height, c.height);
        EXPECT_LE(width, c.width + kMaxFrame) << x << "," << y << " " << width << "x" << height;
        EXPECT_LE(height, c.height + kMaxFrame) << x << "," << y << " " << width << "x" << height;
        EXPECT_GE(x, 0) << x << "," << y << " " << width << "x" << height;
        EXPECT_GE(y, 0) << x << "," << y << " " << width << "x" << height;
        EXPECT_LE(x + width, 1280) << x << "," << y << " " << width << "x" << height;
        EXPECT_LE(y + height, 720) << x << "," << y << " " << width << "x" << height;
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
    }
}

// KWin offers server-side decorations; with Breeze's plug-in it draws the
// window's frame, without one it draws none and the window then has a
// frame of its own through libdecor: a title bar above the content
// either way.
TEST_F(KWinShow, WindowHasAFrameWithAndWithoutADecorationPlugin) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "without a decoration plug-in" : "with Breeze's");
        CompositorSetup setup{kWidth, kHeight};
        setup.no_decoration_plugin = hidden;
        ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin, setup));
        if (IsSkipped()) return;
        auto q = run({"--window", "--geometry", "640x480"});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, "", &shot, "kwin_frame")) << q->err();
        int x = 0, y = 0, width = 0, height = 0;
        const bool framed = wait_until(
            [&] { return kwin_show_frame(*compositor_, &x, &y, &width, &height) && height >= 480 + kTitleBar; },
            kStartBudget, 100ms);
        EXPECT_TRUE(framed) << compositor_->kwin_windows() << keep_shot(shot, "kwin_frame");
        EXPECT_GE(width, 640);
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
        compositor_.reset();
    }
}

// At 150 % the buffers are at the panel's physical pixels: the picture on
// the 1920x1080 panel is the one at 100 %, pixel for pixel (KWin would
// otherwise scale a 1280x720 picture up, blurred).
TEST_F(KWinShow, PictureAtOneAndAHalfIsThePictureAtScaleOne) {
    Image pictures[2];
    const double scales[2] = {1, 1.5};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(scales[i]);
        CompositorSetup setup{int(kWidth / scales[i]), int(kHeight / scales[i])};
        setup.scale = scales[i];
        ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin, setup));
        if (IsSkipped()) return;
        auto q = run({"--fullscreen", "--module", QUINDLE_STILL_MODULE});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, "", &shot, "kwin_scale")) << q->err();
        if (i == 0) {
            pictures[0] = settled_shot(*compositor_, "");
        } else {
            // The first frame can be drawn at another scale (seen under
            // full load, larger) and stand for two shots on a busy machine:
            // wait for the picture at 100 % (the check below fails on the
            // last shot if it never comes).
            wait_until(
                [&] {
                    pictures[1] = compositor_->screenshot("");
                    return pictures[1].width == kWidth && count_different(pictures[0], pictures[1], 0) == 0;
                },
                kStartBudget, 50ms);
        }
        ASSERT_EQ(pictures[i].width, kWidth);
        ASSERT_EQ(pictures[i].height, kHeight);
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
        compositor_.reset();
    }
    EXPECT_EQ(count_different(pictures[0], pictures[1], 0), 0u)
        << keep_shot(pictures[0], "kwin_scale_1") << " " << keep_shot(pictures[1], "kwin_scale_1_5");
}

// GNOME Shell starts in its Overview, where a full-screen window would
// map as a thumbnail with the top bar and the dash around it: the show
// closes the Overview and covers each of the two monitors, black but for
// its cube.
TEST(GnomeShellShow, FullScreenStartedInTheOverviewCoversEveryMonitor) {
    if (!HeadlessCompositor::installed(CompositorKind::GnomeShell))
        GTEST_SKIP() << HeadlessCompositor::name(CompositorKind::GnomeShell) << " is not installed";
    CompositorSetup setup{kWidth, kHeight};
    setup.second_output = true;
    HeadlessCompositor shell(CompositorKind::GnomeShell, setup);
    ASSERT_TRUE(shell.ok()) << shell.log();
    ASSERT_TRUE(wait_until([&] { return shell.overview_active(); }, kStartBudget, 50ms))
        << "the Shell did not start in its Overview";
    std::map<std::string, std::string> env = shell.client_env();
    Child q(quindle_program(), {"--fullscreen"}, env);
    const std::string monitors[2] = {"Meta-0", "Meta-1"};
    for (const std::string& monitor : monitors) {
        SCOPED_TRACE(monitor);
        Image shot;
        size_t open = 0;
        const bool covered = wait_until(
            [&] {
                shot = shell.screenshot(monitor);
                if (q.wait(0ms) || shot.width == 0) return q.wait(0ms);
                const Census c = census(shot);
                open = uncovered(shot, c);
                return shows_cube(c) && open == 0;
            },
            kStartBudget, 50ms);
        ASSERT_FALSE(q.wait(0ms)) << q.err();
        EXPECT_TRUE(covered) << open << " pixels are not covered: " << keep_shot(shot, "overview_" + monitor);
    }
    EXPECT_FALSE(shell.overview_active());
    EXPECT_LE(q.signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q.status(), 0) << q.err();
    EXPECT_EQ(q.err(), "");
}

// The rows of a title bar across the middle of a shot: the first band of
// rows that are one colour (not black) from 300 to 200 pixels left of
// the centre, where neither the title nor the buttons are; {-1, -1}
// when there is none.
std::pair<int, int> title_band(const Image& shot) {
    const int from = shot.width / 2 - 300, to = shot.width / 2 - 200;
    auto band_row = [&](int y) {
        const Rgb& c = shot.at(from, y);
        if ((c.r | c.g | c.b) == 0) return false;
        for (int x = from; x < to; ++x) {
            const Rgb& p = shot.at(x, y);
            if (p.r != c.r || p.g != c.g || p.b != c.b) return false;
        }
        return true;
    };
    for (int y = 0; y < shot.height; ++y) {
        if (!band_row(y)) continue;
        int end = y;
        while (end + 1 < shot.height && band_row(end + 1)) ++end;
        if (end - y + 1 >= 2 * kTitleBar) return {y, end};
        y = end;
    }
    return {-1, -1};
}

// At 200 % (a 1920x1080 monitor is 960x540 logical pixels) 1024x768
// cannot fit: the window opens at 648x486 (GNOME Shell may maximise a
// window that large), and its frame's title bar is whole on the monitor,
// with the turning cube below it.
TEST(GnomeShellShow, WindowAndItsFrameFitTheMonitorAtScaleTwo) {
    if (!HeadlessCompositor::installed(CompositorKind::GnomeShell))
        GTEST_SKIP() << HeadlessCompositor::name(CompositorKind::GnomeShell) << " is not installed";
    CompositorSetup setup{kWidth, kHeight};
    setup.scale = 2;
    HeadlessCompositor shell(CompositorKind::GnomeShell, setup);
    ASSERT_TRUE(shell.ok()) << shell.log();
    Child q(quindle_program(), {"--window"}, shell.client_env());
    Image shot;
    std::pair<int, int> band;
    const bool shown = wait_until(
        [&] {
            // In the Overview (the Shell opens it once started, before or
            // after the scale is set) the window is a thumbnail: closed.
            if (shell.overview_active()) {
                shell.close_overview();
                return false;
            }
            shot = shell.screenshot("Meta-0");
            if (q.wait(0ms) || shot.width == 0) return q.wait(0ms);
            band = title_band(shot);
            return band.first > 0 && shows_cube(census(shot, 0, band.second + 1, shot.width - 1, shot.height - 1));
        },
        kStartBudget, 50ms);
    ASSERT_TRUE(shown && !q.wait(0ms)) << q.err() << keep_shot(shot, "shell_fit");
    // Whole: a row that is not the bar's above it, and the bar no taller
    // than a title bar at 200 %.
    EXPECT_GT(band.first, 0) << keep_shot(shot, "shell_fit");
    EXPECT_LE(band.second - band.first + 1, 2 * 48) << keep_shot(shot, "shell_fit");
    EXPECT_LE(q.signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q.status(), 0) << q.err();
}

// What ends a show on sway, which has a seat: keys typed on a virtual
// keyboard, the pointer moved, the window closed.
class SwayShow : public WaylandShow {
protected:
    void SetUp() override { start(CompositorKind::Sway); }
};

TEST_F(SwayShow, InputAndTheCompositorsCloseEndTheShowAsTheModeSays) {
    ASSERT_TRUE(compositor_->hold_keyboard());
    // The seat's pointer, for the motion.
    Child pointer(QUINDLE_VIRTUAL_POINTER, {}, compositor_->client_env());
    ASSERT_TRUE(wait_until([&] { return pointer.out() == "ready\n" || pointer.wait(0ms); }, kStartBudget))
        << pointer.err();
    ASSERT_EQ(pointer.out(), "ready\n") << pointer.err();
    struct Case {
        const char* mode;
        const char* what;
        std::function<bool()> act;
    };
    auto key = [this](const char* name) { return [this, name] { return compositor_->key(name); }; };
    auto sway = [this](const char* command) { return [this, command] { return compositor_->swaymsg(command); }; };
    const Case cases[] = {
        {"--fullscreen", "a key", key("a")},
        {"--fullscreen", "the space bar", key("space")},
        {"--fullscreen", "pointer motion", sway("seat seat0 cursor move 10 10")},
        {"--window", "q", key("q")},
        {"--window", "Escape", key("Escape")},
        {"--window", "the compositor's close", sway("[app_id=\"quindle\"] kill")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", " + c.what);
        auto q = run({c.mode});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "end")) << q->err();
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(q->wait(kSignalBound)) << "the show did not end";
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
    }
    // Other keys leave a window running: after 'a' the cube still turns,
    // and 'q' then ends the show.
    auto q = run({"--window"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "other_key")) << q->err();
    ASSERT_TRUE(compositor_->key("a"));
    EXPECT_TRUE(wait_for_motion("HEADLESS-1", shot));
    EXPECT_FALSE(q->wait(0ms)) << "'a' ended the window's show";
    ASSERT_TRUE(compositor_->key("q"));
    ASSERT_TRUE(q->wait(kSignalBound));
    EXPECT_EQ(q->status(), 0) << q->err();
}

// Once a full-screen show has ended, the output shows the desktop again,
// all of it: no part of the show's last frame stays (sway 1.7 repaints
// nothing where a layer surface's subsurfaces were when they unmap with
// it).
TEST_F(SwayShow, TheDesktopIsBackOnceAFullScreenShowEnds) {
    ASSERT_TRUE(compositor_->hold_keyboard());
    const Image desktop = settled_shot(*compositor_, "HEADLESS-1");
    ASSERT_EQ(desktop.width, kWidth);
    struct Case {
        const char* what;
        std::function<void(Child&)> end;
    };
    const Case cases[] = {
        {"SIGTERM", [](Child& q) { q.signal_and_wait(SIGTERM, kSignalBound); }},
        {"a key", [this](Child& q) {
             ASSERT_TRUE(compositor_->key("a"));
             q.wait(kSignalBound);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = run({"--fullscreen"});
        Image shot;
        ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "before_the_end")) << q->err();
        c.end(*q);
        ASSERT_FALSE(q->running()) << "the show did not end";
        EXPECT_EQ(q->status(), 0) << q->err();
        size_t stale = 0;
        const bool back = wait_until(
            [&] {
                shot = compositor_->screenshot("HEADLESS-1");
                stale = shot.width == desktop.width ? count_different(desktop, shot, 8) : size_t(-1);
                return stale == 0;
            },
            kStartBudget, 50ms);
        EXPECT_TRUE(back) << stale << " pixels still show the show: " << keep_shot(shot, "after_the_end");
    }
}

// swaylock's colour in these tests.
constexpr unsigned kLockColour = 0x336699;

// A locker that takes the keyboard ends the show, and the lock is what
// every output shows: swaylock on sway 1.7 announces nothing, and maps
// overlay surfaces of its own under the show's, with an input inhibitor.
TEST_F(SwayShow, ALockerTakingTheKeyboardEndsTheShowAndIsSeen) {
    if (access("/usr/bin/swaylock", X_OK) != 0) GTEST_SKIP() << "swaylock is not installed";
    ASSERT_TRUE(compositor_->swaymsg("create_output"));
    ASSERT_TRUE(wait_until([&] { return compositor_->outputs().size() == 2; }, kStartBudget));
    ASSERT_TRUE(compositor_->hold_keyboard());
    auto q = run({"--fullscreen"});
    const std::string names[2] = {"HEADLESS-1", "HEADLESS-2"};
    Image shot;
    for (const std::string& name : names)
        ASSERT_TRUE(wait_for_cube(*q, name, &shot, "before_the_lock_" + name)) << q->err();
    Child locker("/usr/bin/swaylock", {"--color", "336699"}, compositor_->client_env());
    ASSERT_TRUE(q->wait(kSignalBound)) << "the show went on under the lock";
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const size_t other = wait_for_colour(*compositor_, name, kLockColour, kStartBudget, &shot);
        EXPECT_EQ(other, 0u) << "pixels are not the lock's: " << keep_shot(shot, "locked_" + name);
        EXPECT_TRUE(locker.running()) << locker.err();
    }
}

TEST_F(SwayShow, AShowStartedUnderALockEndsAndLeavesTheLockSeen) {
    if (access("/usr/bin/swaylock", X_OK) != 0) GTEST_SKIP() << "swaylock is not installed";
    ASSERT_TRUE(compositor_->hold_keyboard());
    Child locker("/usr/bin/swaylock", {"--color", "336699"}, compositor_->client_env());
    Image shot;
    ASSERT_EQ(wait_for_colour(*compositor_, "HEADLESS-1", kLockColour, kStartBudget, &shot), 0u)
        << "swaylock never locked: " << keep_shot(shot, "lock_first") << locker.err();
    // The show never gets the keyboard swaylock holds: it ends by itself
    // rather than drawing unseen until the lock goes.
    auto q = run({"--fullscreen"});
    ASSERT_TRUE(q->wait(kStartBudget)) << "the show went on under the lock";
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(wait_for_colour(*compositor_, "HEADLESS-1", kLockColour, kStartBudget, &shot), 0u)
        << "pixels are not the lock's: " << keep_shot(shot, "locked_first");
    EXPECT_TRUE(locker.running()) << locker.err();
}

TEST_F(SwayShow, WindowIsTitledAndNamedForTheCompositor) {
    auto q = run({"--window"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "title")) << q->err();
    const std::string tree = compositor_->sway_query("get_tree");
    EXPECT_NE(tree.find("\"name\": \"Quindle 2.0\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"app_id\": \"quindle\""), std::string::npos) << tree;
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
}

TEST_F(SwayShow, EachOutputGetsAWholeCubeFromOneProcess) {
    ASSERT_TRUE(compositor_->swaymsg("create_output"));
    ASSERT_TRUE(wait_until([&] { return compositor_->outputs().size() == 2; }, kStartBudget));
    auto q = run({"--fullscreen"});
    Image shots[2];
    const std::string names[2] = {"HEADLESS-1", "HEADLESS-2"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(wait_for_cube(*q, names[i], &shots[i], "output_" + names[i])) << q->err();
        const Census c = census(shots[i]);
        // Whole: the stickers' box lies inside the output with room around.
        EXPECT_GT(c.left, kWidth / 8);
        EXPECT_LT(c.right, kWidth - kWidth / 8);
        EXPECT_GT(c.top, kHeight / 16);
        EXPECT_LT(c.bottom, kHeight - kHeight / 16);
    }
    EXPECT_EQ(child_processes(q->pid()), 0u) << "the shows run in other processes";
    // Independent shows: the two pictures differ.
    EXPECT_GT(count_different(shots[0], shots[1], 8), kMoved);

    // An output added during the show gets a show of its own.
    ASSERT_TRUE(compositor_->swaymsg("create_output"));
    Image third;
    EXPECT_TRUE(wait_for_cube(*q, "HEADLESS-3", &third, "output_added")) << q->err();
    EXPECT_EQ(child_processes(q->pid()), 0u);
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

TEST_F(SwayShow, WindowOnAHiddenWorkspaceCostsNothingAndMovesWhenShown) {
    auto q = run({"--window"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "hidden")) << q->err();
    ASSERT_TRUE(compositor_->swaymsg("workspace 9"));
    const double before = cpu_seconds(q->pid());
    const auto start = std::chrono::steady_clock::now();
    // A span of time is what is measured here, not a wait for an event.
    std::this_thread::sleep_for(kHiddenSpan);
    const double used = cpu_seconds(q->pid()) - before;
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(used / span, kHiddenCpuShare) << used << " s of processor time in " << span << " s";
    ASSERT_FALSE(q->wait(0ms)) << q->err();
    const Image hidden = compositor_->screenshot("HEADLESS-1");
    ASSERT_TRUE(compositor_->swaymsg("workspace 1"));
    EXPECT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "shown_again"));
    EXPECT_TRUE(wait_for_motion("HEADLESS-1", shot)) << "the cube does not move again";
    EXPECT_FALSE(shows_cube(census(hidden))) << "workspace 9 showed the window";
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

// Hidden, the window's show sleeps: no thread of the process wakes (not
// for a poll, a timer or a watcher) until the workspace is shown again, and
// a signal still ends it.
TEST_F(SwayShow, WindowOnAHiddenWorkspaceWakesNoThread) {
    auto q = run({"--window"});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "sleeping")) << q->err();
    ASSERT_TRUE(compositor_->swaymsg("workspace 9"));
    ASSERT_TRUE(task_switches::wait_until_quiet(q->pid(), kSettledSpan, kStartBudget))
        << "the show never stopped waking on a hidden workspace";
    const task_switches::Counts before = task_switches::of(q->pid());
    // A span of time is what is measured here, not a wait for an event.
    std::this_thread::sleep_for(kHiddenSpan);
    const task_switches::Counts after = task_switches::of(q->pid());
    EXPECT_EQ(task_switches::total_between(before, after), 0)
        << "woke in " << std::chrono::duration<double>(kHiddenSpan).count()
        << " s: " << task_switches::woken_between(before, after);
    ASSERT_FALSE(q->wait(0ms)) << q->err();
    ASSERT_TRUE(compositor_->swaymsg("workspace 1"));
    EXPECT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "woken"));
    EXPECT_TRUE(wait_for_motion("HEADLESS-1", shot)) << "the cube does not move again";
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

TEST_F(SwayShow, NoOpenGLGivesTheLinesAndStatusOfX11) {
    // EGL without a driver to load.
    auto q = run({"--fullscreen"}, {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json"}});
    ASSERT_TRUE(q->wait(30s)) << "hangs without OpenGL";
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 1);
    EXPECT_EQ(q->out(), "Error in InitializeGL()!\nError in InitializeGL()!\n");
    const std::string err = q->err();
    EXPECT_EQ(lines(err), 1u) << err;
    EXPECT_NE(err.find("OpenGL"), std::string::npos) << err;
}

// The same cube state at the same size gives the same picture through the
// X11 back end (on Xvfb) and the Wayland one (on sway).
TEST_F(SwayShow, PictureEqualsTheX11BackEnds) {
    Session x(kWidth, kHeight);
    ASSERT_TRUE(x.ok());
    auto on_x11 = x.run({"--fullscreen", "--module", QUINDLE_STILL_MODULE});
    Image x11;
    ASSERT_TRUE(wait_until(
        [&] {
            x11 = x.shot();
            return on_x11->wait(0ms) || shows_cube(census(x11));
        },
        kStartBudget, 50ms))
        << on_x11->err() << keep_shot(x11, "still_x11");
    ASSERT_FALSE(on_x11->wait(0ms)) << on_x11->err();

    auto on_wayland = run({"--fullscreen", "--module", QUINDLE_STILL_MODULE});
    Image wl;
    ASSERT_TRUE(wait_for_cube(*on_wayland, "HEADLESS-1", &wl, "still_wayland")) << on_wayland->err();
    // A picture that holds still is complete: wait until two shots agree.
    Image again;
    ASSERT_TRUE(wait_until(
        [&] {
            again = compositor_->screenshot("HEADLESS-1");
            const bool same = count_different(wl, again, 0) == 0;
            wl = again;
            return same;
        },
        kStartBudget, 50ms));
    x11 = x.shot();
    ASSERT_EQ(wl.width, x11.width);
    ASSERT_EQ(wl.height, x11.height);
    const size_t differ = count_different(x11, wl, 0);
    EXPECT_EQ(differ, 0u) << keep_shot(x11, "still_x11") << " " << keep_shot(wl, "still_wayland");
    EXPECT_LE(on_wayland->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_LE(on_x11->signal_and_wait(SIGTERM, 10s), kSignalBound);
}

// At output scale 2 the buffers are at the panel's physical pixels: the
// picture on the 1920x1080 panel is the one at scale 1, pixel for pixel
// (not a 960x540 picture doubled), in a show started at scale 2 and after
// the scale changes during a show, both ways.
TEST_F(SwayShow, PictureAtScaleTwoIsThePictureAtScaleOne) {
    auto q = run({"--fullscreen", "--module", QUINDLE_STILL_MODULE});
    Image shot;
    ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "scale_1")) << q->err();
    const Image reference = settled_shot(*compositor_, "HEADLESS-1");
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    ASSERT_TRUE(shows_cube(census(reference)));
    // The same picture: the shot of the moment, until it is the reference.
    auto becomes_reference = [&](Image* now) {
        return wait_until(
            [&] {
                *now = compositor_->screenshot("HEADLESS-1");
                return now->width == kWidth && count_different(reference, *now, 0) == 0;
            },
            kStartBudget, 50ms);
    };
    struct Step {
        const char* what;
        int scale;
        bool new_show;  // started again at this scale
    };
    const Step steps[] = {
        {"scale 2 during the show", 2, false},
        {"back to scale 1 during the show", 1, false},
        {"a show started at scale 2", 2, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.new_show) {
            EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        }
        ASSERT_TRUE(compositor_->swaymsg("output HEADLESS-1 scale " + std::to_string(step.scale)));
        if (step.new_show) {
            q = run({"--fullscreen", "--module", QUINDLE_STILL_MODULE});
            ASSERT_TRUE(wait_for_cube(*q, "HEADLESS-1", &shot, "scale_new")) << q->err();
        }
        Image now;
        const bool same = becomes_reference(&now);
        EXPECT_TRUE(same) << count_different(reference, now, 0) << " pixels differ from scale 1's picture: "
                          << keep_shot(reference, "scale_reference") << " " << keep_shot(now, "scale_picture");
        EXPECT_FALSE(q->wait(0ms)) << q->err();
    }
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

// A window's black content in a shot: the rows holding the longest run of
// pure black pixels (the rows of the window above and below the cube),
// from the first such row to the last.  Weston's desktop has black in
// smaller patches only.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box black_box(const Image& shot) {
    Box b;
    int longest = 0;
    for (int y = 0; y < shot.height; ++y) {
        int run_start = 0, best = 0, best_start = 0;
        for (int x = 0; x <= shot.width; ++x) {
            const bool black = x < shot.width && (shot.at(x, y).r | shot.at(x, y).g | shot.at(x, y).b) == 0;
            if (black) continue;
            if (x - run_start > best) {
                best = x - run_start;
                best_start = run_start;
            }
            run_start = x + 1;
        }
        if (best > longest) {
            longest = best;
            b = Box{best_start, y, best_start + best - 1, y};
        } else if (best == longest && best_start == b.left && best > 0) {
            b.bottom = y;
        }
    }
    return b;
}

// True when a title bar sits right on top of the box: the rows just above
// it are one colour (not black) along the bar's left part, where neither
// the title nor the buttons are, and the same on each row.
bool has_title_bar(const Image& shot, const Box& b) {
    constexpr int kRows = 8;  // a title bar is taller than this at scale 1
    if (b.top < kRows + 1 || b.right - b.left < 40) return false;
    const Rgb ground = shot.at(b.left + 4, b.top - 2);
    if ((ground.r | ground.g | ground.b) == 0) return false;
    for (int y = b.top - 1 - kRows; y < b.top - 1; ++y)
        for (int x = b.left + 4; x < b.left + (b.right - b.left) / 4; ++x) {
            const Rgb& p = shot.at(x, y);
            if (p.r != ground.r || p.g != ground.g || p.b != ground.b) return false;
        }
    return true;
}

// weston and mutter draw no frames (they offer no xdg-decoration): the
// window's frame is drawn by the program through libdecor.  Without a plug-in to draw it
// the window opens undecorated, silently.
// The compositors that draw no frames of their own.
class WindowFrame : public WaylandShow {};

INSTANTIATE_TEST_SUITE_P(Compositors, WindowFrame, ::testing::Values(CompositorKind::Weston, CompositorKind::Mutter),
                         [](const ::testing::TestParamInfo<CompositorKind>& item) {
                             return item.param == CompositorKind::Weston ? "Weston" : "Mutter";
                         });

TEST_P(WindowFrame, WindowHasAFrameOfItsOwnAndNoneWithoutLibdecorsPlugins) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        bool framed;
    };
    const Case cases[] = {
        {"with libdecor's plug-ins", {}, true},
        {"without them", {{"LIBDECOR_PLUGIN_DIR", "/nonexistent"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = run({"--window"}, c.env);
        Image shot;
        Box box;
        // The window's black content, with the turning cube in it.
        const bool shown = wait_until(
            [&] {
                shot = compositor_->screenshot();
                box = black_box(shot);
                return q->wait(0ms) ||
                       (box.left >= 0 && shows_cube(census(shot, box.left, box.top, box.right, box.bottom)));
            },
            kStartBudget, 50ms);
        ASSERT_TRUE(shown && !q->wait(0ms)) << q->err() << keep_shot(shot, "frame");
        EXPECT_EQ(box.right - box.left + 1, 1024) << keep_shot(shot, "frame");
        EXPECT_EQ(box.bottom - box.top + 1, 768);
        EXPECT_EQ(has_title_bar(shot, box), c.framed) << keep_shot(shot, "frame");
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
        EXPECT_EQ(q->err(), "");
    }
}

// Through EGL as through GLX: --antialias smooths the edges (several times
// the colours of the plain picture, each sticker colour blending into the
// black), while the default on this software renderer is the plain
// picture, pixel for pixel.
TEST_F(SwayShow, AntialiasSmoothsTheEdgesAndTheDefaultStaysPlain) {
    // The still cube's settled picture with `args` added.
    auto settled = [&](const std::string& mode, Image* shot) {
        std::vector<std::string> args{"--fullscreen", "--module", QUINDLE_STILL_MODULE};
        if (!mode.empty()) args.push_back(mode);
        auto q = run(args);
        if (!wait_for_cube(*q, "HEADLESS-1", shot, "antialias" + mode)) return false;
        Image again;
        const bool still = wait_until(
            [&] {
                again = compositor_->screenshot("HEADLESS-1");
                const bool same = again.width == shot->width && count_different(*shot, again, 0) == 0;
                *shot = again;
                return same;
            },
            kStartBudget, 50ms);
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        // The next show starts on an output this one has left.
        EXPECT_TRUE(wait_until([&] { return !shows_cube(census(compositor_->screenshot("HEADLESS-1"))); },
                               kStartBudget, 50ms));
        return still;
    };
    auto colours = [](const Image& img) {
        std::set<uint32_t> seen;
        for (const Rgb& p : img.pixels) seen.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
        return seen.size();
    };
    Image plain, chosen, smooth;
    ASSERT_TRUE(settled("--no-antialias", &plain));
    ASSERT_TRUE(settled("", &chosen));
    ASSERT_TRUE(settled("--antialias", &smooth));
    ASSERT_EQ(smooth.width, plain.width);
    EXPECT_EQ(count_different(plain, chosen, 0), 0u) << keep_shot(chosen, "antialias_default");
    const size_t a = colours(plain), b = colours(smooth);
    std::printf("colours through EGL: %zu without multisampling, %zu with\n", a, b);
    EXPECT_GE(b, 3 * a) << keep_shot(smooth, "antialias_smooth");
    EXPECT_GT(count_different(plain, smooth, 0), 0u);
    EXPECT_LT(count_different(plain, smooth, 0), plain.pixels.size() / 10);
}

// Which back end: native for --window and --fullscreen with
// $WAYLAND_DISPLAY set, X11 with --x11 and for --root; X11 alone without
// $WAYLAND_DISPLAY.
TEST_F(SwayShow, TheBackEndFollowsTheOptionsAndTheEnvironment) {
    Session x(1024, 768);
    ASSERT_TRUE(x.ok());
    struct Case {
        std::vector<std::string> args;
        bool wayland_display;  // $WAYLAND_DISPLAY set
        bool on_x11;           // the show goes to the X server
    };
    const Case cases[] = {
        {{"--window"}, true, false},
        {{"--window", "--x11"}, true, true},
        {{"--fullscreen", "--x11"}, true, true},
        {{"--root"}, true, true},
        {{"--window"}, false, true},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what + (c.wayland_display ? "with" : "without") + " $WAYLAND_DISPLAY");
        std::map<std::string, std::string> env = compositor_->client_env();
        if (!c.wayland_display) env["WAYLAND_DISPLAY"] = "";
        env.erase("DISPLAY");
        auto q = x.run(c.args, env);
        bool x_cube = false, wl_cube = false;
        ASSERT_TRUE(wait_until(
            [&] {
                x_cube = shows_cube(census(x.shot()));
                wl_cube = shows_cube(census(compositor_->screenshot("HEADLESS-1")));
                return q->wait(0ms) || x_cube || wl_cube;
            },
            kStartBudget, 50ms))
            << q->err();
        EXPECT_EQ(x_cube, c.on_x11);
        EXPECT_EQ(wl_cube, !c.on_x11);
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
    }
}

}  // namespace

namespace {

// The outputs of the many-outputs test, and their (small) size.
constexpr int kManyOutputs = 32;
constexpr int kSmallWidth = 320, kSmallHeight = 240;

// Whether a picture has any pixel that is not black.
bool drawn(const Image& shot) {
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Rgb& p = shot.at(x, y);
            if ((p.r | p.g | p.b) != 0) return true;
        }
    return false;
}

}  // namespace

// A signal ends a show on 32 outputs about as soon as one on a single
// output: the outputs' windows end side by side, not one after another.
// The program is built to end within 100 ms; kSignalBound is what a
// machine busy twice over can be held to (see session.h), and the time
// taken is recorded for the log.
TEST_F(SwayShow, ThirtyTwoOutputsEndOnASignalTogether) {
    for (int i = 1; i < kManyOutputs; ++i) ASSERT_TRUE(compositor_->swaymsg("create_output"));
    std::vector<std::string> outputs;
    ASSERT_TRUE(wait_until([&] { return (outputs = compositor_->outputs()).size() == size_t(kManyOutputs); },
                           kStartBudget));
    for (const std::string& o : outputs)
        ASSERT_TRUE(compositor_->swaymsg("output " + o + " mode " + std::to_string(kSmallWidth) + "x" +
                                         std::to_string(kSmallHeight)));
    auto q = run({"--fullscreen"});
    for (const std::string& o : outputs) {
        SCOPED_TRACE(o);
        Image shot;
        ASSERT_TRUE(wait_until([&] { return q->wait(0ms) || drawn(shot = compositor_->screenshot(o)); }, kStartBudget,
                               50ms));
        ASSERT_FALSE(q->wait(0ms)) << q->err();
    }
    const auto took = q->signal_and_wait(SIGTERM, 10s);
    RecordProperty("sigterm_ms", int(took.count()));
    std::printf("SIGTERM to the end with %d outputs: %d ms\n", kManyOutputs, int(took.count()));
    EXPECT_LE(took, kSignalBound);
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 0) << q->err();
    EXPECT_EQ(q->err(), "");
}

namespace {

// The settings panel's window as sway places it: its rectangle on the
// output in the output's pixels at `scale`; empty when it is not there.
PixelBox panel_rect(const std::string& tree, int scale) {
    const size_t name = tree.find("\"name\": \"Quindle settings\"");
    if (name == std::string::npos) return PixelBox{};
    const size_t rect = tree.rfind("\"rect\": {", name);
    if (rect == std::string::npos) return PixelBox{};
    auto field = [&](const char* key) {
        const size_t at = tree.find(std::string("\"") + key + "\": ", rect);
        return at == std::string::npos ? 0 : std::atoi(tree.c_str() + at + std::strlen(key) + 4);
    };
    const int x = field("x"), y = field("y");
    return PixelBox{x * scale, y * scale, (x + field("width")) * scale, (y + field("height")) * scale};
}

}  // namespace

// `quindle --config` on sway, as GTK's Wayland back end shows it at scales
// 1 and 2, started at the scale or switched to it while it runs: the show
// turns inside the panel's window, as large as the panel's widgets scale,
// drawn in the output's pixels (a cube of the same share of the preview,
// not a frame of half the size), and a signal ends the panel cleanly.
TEST_F(SwayShow, SettingsPanelShowsThePreviewTurningAtEachScale) {
    struct Step {
        int scale;
        bool new_panel;  // started at this scale, else switched to it
    };
    const Step steps[] = {{1, true}, {2, false}, {2, true}, {1, false}};
    std::unique_ptr<Child> q;
    auto end = [&] {
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->status(), 0) << q->err();
        q.reset();
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("scale " + std::to_string(step.scale) + (step.new_panel ? ", started" : ", switched"));
        ASSERT_TRUE(compositor_->swaymsg("output HEADLESS-1 scale " + std::to_string(step.scale)));
        if (step.new_panel) {
            if (q) end();
            q = run({"--config"}, {{"GTK_THEME", "Adwaita"}});
        } else {
            // sway keeps a floating window where it was in the output's
            // old units, partly past its edge now: back to the middle.
            ASSERT_TRUE(compositor_->swaymsg("[title=\"Quindle settings\"] move position center"));
        }
        const int scale = step.scale;
        Image shot;
        PixelBox box;
        Census cube;
        // The preview inside the panel's window: its black area, of the
        // size the scale gives it, shows the cube a third of its width
        // wide or more.
        const bool shown = wait_until(
            [&] {
                if (q->wait(0ms)) return true;
                const PixelBox panel = panel_rect(compositor_->sway_query("get_tree"), scale);
                if (panel.right <= panel.left) return false;
                shot = compositor_->screenshot("HEADLESS-1");
                box = black_area(shot, panel.left, panel.top, panel.right, panel.bottom);
                const int width = box.right - box.left;
                if (width < 280 * scale || width > 320 * scale) return false;
                cube = census(shot, box.left, box.top, box.right, box.bottom);
                return shows_cube(cube) && (cube.right - cube.left) * 3 >= width;
            },
            kStartBudget, 50ms);
        ASSERT_TRUE(shown && !q->wait(0ms))
            << q->err() << "preview " << box.right - box.left << " wide, its cube " << cube.right - cube.left << ": "
            << keep_shot(shot, "panel_" + std::to_string(scale));
        const Image before = shot;
        EXPECT_TRUE(wait_until(
            [&] {
                const Image now = compositor_->screenshot("HEADLESS-1");
                return now.width == before.width &&
                       count_different(part_of(before, box), part_of(now, box), 8) >= kMoved;
            },
            kStartBudget, 50ms))
            << "the preview does not move";
    }
    end();
}
