// --fullscreen on several monitors: which monitors are used (a table of
// what RandR and Xinerama report), one whole cube centred on each monitor
// of two- and four-head servers (RandR monitors set on Xvfb, two Xinerama
// screens on Xephyr), all in one process, every way of ending stopping
// every show at once, the shows following a layout change, and a lost
// server or bad settings said once.
#include <gtest/gtest.h>

#include "host/x11/monitors.h"
#include "session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// For the messages of failing checks (found by argument lookup).
static std::ostream& operator<<(std::ostream& os, const MonitorRect& r) {
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

// Ending every show is as prompt as ending one: the host tests' bound
// (session.h), far above the 20-50 ms measured, so that it holds on a busy
// machine.
constexpr auto kEndBound = kSignalBound;

TEST(MonitorChoice, TheSourceThatDescribesTheScreenBetterWithoutLeftoversOrClones) {
    // On a 2304 x 1024 screen.
    const std::vector<MonitorRect> two = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    const std::vector<MonitorRect> two_covering = {{0, 0, 1280, 1024}, {1280, 0, 1024, 1024}};
    const std::vector<MonitorRect> other = {{0, 0, 1152, 1024}, {1152, 0, 1152, 1024}};
    const std::vector<MonitorRect> four = {{0, 0, 1152, 512}, {1152, 0, 1152, 512}, {0, 512, 1152, 512},
                                           {1152, 512, 1152, 512}};
    const MonitorRect whole{0, 0, 2304, 1024};
    auto with = [](MonitorRect first, std::vector<MonitorRect> rest) {
        rest.insert(rest.begin(), first);
        return rest;
    };
    struct Case {
        const char* name;
        std::vector<MonitorRect> randr, xinerama;
        std::vector<MonitorRect> expected;
    };
    const Case cases[] = {
        {"RandR's monitors first when they cover the screen", two_covering, other, two_covering},
        {"RandR's when Xinerama is not active", two, {}, two},
        {"Xinerama's when RandR has none", {}, other, other},
        {"the whole screen when neither has any", {}, {}, {whole}},
        {"mirrored outputs give one monitor", {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {1280, 0, 1024, 768}}, {}, two},
        {"clipped to the screen", {{-100, 0, 1380, 1024}, {1280, 200, 1200, 900}}, {},
         {{0, 0, 1280, 1024}, {1280, 200, 1024, 824}}},
        {"empty and off-screen ones dropped", {{0, 0, 0, 768}, {3000, 0, 800, 600}, {1280, 0, 1024, 768}}, {},
         {{1280, 0, 1024, 768}}},
        {"RandR with only unusable monitors falls back", {{0, 0, 0, 0}}, other, other},
        // Xephyr with two screens and +xinerama: RandR knows the first only.
        {"Xinerama's when it reports more heads", {{0, 0, 1280, 1024}}, two, two},
        {"Xinerama's when RandR leaves part of the screen and Xinerama covers more", two, other, other},
        {"RandR's when it leaves part of the screen but Xinerama covers no more", two, {{0, 0, 1280, 1024}, {1280, 0, 1024, 512}},
         two},
        {"the leftover automatic monitor over four set ones is dropped", with(whole, four), {}, four},
        {"a leftover listed last is dropped too", [&] { auto v = four; v.push_back(whole); return v; }(), {}, four},
        {"a clone inside a larger monitor is dropped", {{0, 0, 2304, 1024}, {0, 0, 1280, 1024}}, {}, {whole}},
        {"a clone listed first is dropped", {{0, 0, 1280, 1024}, {0, 0, 2304, 1024}}, {}, {whole}},
        {"a monitor only partly covered by those inside keeps, and they are clones",
         {{0, 0, 2304, 1024}, {0, 0, 1152, 512}, {1152, 0, 1152, 512}}, {}, {whole}},
        {"a clone of one of the monitors beside it", {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}, {1280, 0, 800, 600}},
         {}, two},
        {"monitors that overlap without one inside the other stay",
         {{0, 0, 1400, 1024}, {1200, 0, 1104, 1024}}, {}, {{0, 0, 1400, 1024}, {1200, 0, 1104, 1024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_monitors(c.randr, c.xinerama, 2304, 1024), c.expected);
    }
}

// Sets the server's RandR monitors to `heads`.  With `take_output` the
// first takes the server's one output, so the output's own monitor gives
// way; without it that automatic monitor (the whole screen) stays beside
// them.  They last as long as the server (it runs with -noreset).
void set_heads(Display* d, const std::vector<MonitorRect>& heads, bool take_output = true) {
    Window root = DefaultRootWindow(d);
    int n = 0;
    XRRMonitorInfo* now = XRRGetMonitors(d, root, False, &n);
    for (int i = 0; i < n; ++i) {
        char* name = XGetAtomName(d, now[i].name);
        if (std::string(name).rfind("HEAD", 0) == 0) XRRDeleteMonitor(d, root, now[i].name);
        XFree(name);
    }
    XRRFreeMonitors(now);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    for (size_t i = 0; i < heads.size(); ++i) {
        const bool output = take_output && i == 0;
        XRRMonitorInfo* m = XRRAllocateMonitor(d, output ? 1 : 0);
        m->name = XInternAtom(d, ("HEAD" + std::to_string(i)).c_str(), False);
        m->x = heads[i].x;
        m->y = heads[i].y;
        m->width = heads[i].width;
        m->height = heads[i].height;
        m->mwidth = heads[i].width / 4;
        m->mheight = heads[i].height / 4;
        m->primary = i == 0;
        if (output) m->outputs[0] = res->outputs[0];
        XRRSetMonitor(d, root, m);
        XRRFreeMonitors(m);
    }
    XRRFreeScreenResources(res);
    XSync(d, False);
}

// How many monitors RandR lists.
int randr_monitor_count(Display* d) {
    int n = 0;
    XRRMonitorInfo* m = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    if (m) XRRFreeMonitors(m);
    return n;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const pid_t p = pid_t(std::atoi(e->d_name));
        if (p <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces, so read after
        // its closing parenthesis.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid && state != 'Z') out.push_back(p);
    }
    closedir(proc);
    return out;
}

// The windows of the full-screen window: the monitors' (where they are, and
// how many of them hold a show's GL window).
struct ShowWindows {
    std::vector<MonitorRect> places;
    size_t with_show = 0;
};
ShowWindows show_windows(Session& s, Window fullscreen) {
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    ShowWindows out;
    if (!XQueryTree(s.display(), fullscreen, &root, &parent, &kids, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(s.display(), kids[i], &a)) continue;
        out.places.push_back({a.x, a.y, a.width, a.height});
        Window r2, p2, *inner = nullptr;
        unsigned int m = 0;
        if (XQueryTree(s.display(), kids[i], &r2, &p2, &inner, &m) && m > 0) ++out.with_show;
        if (inner) XFree(inner);
    }
    if (kids) XFree(kids);
    return out;
}

// Pixels that differ by more than `tol` between a and b inside r.
size_t changed_in(const Image& a, const Image& b, const MonitorRect& r, int tol) {
    size_t n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const Rgb &p = a.at(x, y), &q = b.at(x, y);
            if (std::abs(p.r - q.r) > tol || std::abs(p.g - q.g) > tol || std::abs(p.b - q.b) > tol) ++n;
        }
    return n;
}

Census census_of(const Image& shot, const MonitorRect& h) {
    return census(shot, h.x, h.y, h.x + h.width, h.y + h.height);
}

// Checks that head h of `shot` shows one whole cube centred on it: its
// stickers keep clear of the head's edges.
void expect_whole_cube_centred(const Image& shot, const MonitorRect& h, const std::string& name) {
    SCOPED_TRACE(::testing::Message() << "head " << h);
    const Census c = census_of(shot, h);
    const int margin = h.height / 20;
    EXPECT_GE(c.left, h.x + margin) << keep_picture(shot, name);
    EXPECT_LE(c.right, h.x + h.width - margin);
    EXPECT_GE(c.top, h.y + margin);
    EXPECT_LE(c.bottom, h.y + h.height - margin);
    EXPECT_NEAR((c.left + c.right) / 2.0, h.x + h.width / 2.0, h.width / 10.0);
    EXPECT_NEAR((c.top + c.bottom) / 2.0, h.y + h.height / 2.0, h.height / 10.0);
}

// --fullscreen run on a session whose monitors are `heads`.
class FullscreenShow {
public:
    FullscreenShow(Session& s, std::vector<MonitorRect> on) : heads(std::move(on)), s_(s) {}

    // Starts --fullscreen and waits until each head has its window with a
    // show in it; false when that does not come.
    bool start(std::map<std::string, std::string> env = {}) {
        q = s_.run({"--fullscreen", "--rots", "10"}, std::move(env));
        return wait_until([&] { return (fullscreen = s_.find_override_redirect()) != 0; }, 60s, 50ms) &&
               layout_shown(heads);
    }
    // Waits until the monitors' windows are `expected`, each with its show.
    bool layout_shown(const std::vector<MonitorRect>& expected) {
        return wait_until([&] {
            const ShowWindows w = show_windows(s_, fullscreen);
            return w.places == expected && w.with_show == expected.size();
        }, 60s, 50ms);
    }
    // Waits until every one of `on` (default: the heads) shows a cube.
    bool cubes_shown(Image* last, const std::vector<MonitorRect>* on = nullptr) {
        const std::vector<MonitorRect>& where = on ? *on : heads;
        return wait_until([&] {
            *last = s_.shot();
            for (const MonitorRect& h : where)
                if (!shows_cube(census_of(*last, h))) return false;
            return true;
        }, 60s, 100ms);
    }
    std::string describe() {
        std::ostringstream os;
        const ShowWindows w = show_windows(s_, fullscreen);
        os << w.places.size() << " windows, " << w.with_show << " with a show; stderr: " << (q ? q->err() : "");
        return os.str();
    }

    std::vector<MonitorRect> heads;
    std::unique_ptr<Child> q;
    Window fullscreen = 0;

private:
    Session& s_;
};

// Screens with their heads: two of different sizes side by side, four in a
// grid.
struct Layout {
    const char* name;
    int width, height;
    std::vector<MonitorRect> heads;
};
const Layout kTwoHeads{"two heads", 2304, 1024, {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}};
const Layout kFourHeads{"four heads", 2304, 1024,
                        {{0, 0, 1152, 512}, {1152, 0, 1152, 512}, {0, 512, 1152, 512}, {1152, 512, 1152, 512}}};

// A server of the layout's size whose RandR monitors are its heads.
std::unique_ptr<Session> session_for(const Layout& l) {
    auto s = std::make_unique<Session>(l.width, l.height);
    if (s->ok()) set_heads(s->display(), l.heads);
    return s;
}

TEST(Monitors, TheMonitorsAreFoundWithRandR) {
    for (const Layout& l : {kTwoHeads, kFourHeads}) {
        SCOPED_TRACE(l.name);
        auto session = session_for(l);
        ASSERT_TRUE(session->ok());
        Session& s = *session;
        EXPECT_EQ(find_monitors(s.display()), l.heads);
    }
}

TEST(Monitors, EachHeadShowsItsOwnWholeCubeCentredOnItAllInOneProcess) {
    for (const Layout& l : {kTwoHeads, kFourHeads}) {
        SCOPED_TRACE(l.name);
        auto session = session_for(l);
        ASSERT_TRUE(session->ok());
        Session& s = *session;
        FullscreenShow f(s, l.heads);
        ASSERT_TRUE(f.start()) << f.describe();
        EXPECT_TRUE(children_of(f.q->pid()).empty()) << "a show runs in a process of its own";
        Image first;
        ASSERT_TRUE(f.cubes_shown(&first)) << keep_picture(first, "heads_cubes") << f.q->err();
        for (const MonitorRect& h : l.heads) expect_whole_cube_centred(first, h, "heads_whole");
        // Each head has its own show, and every one moves.
        Image second = first;
        for (const MonitorRect& h : l.heads)
            EXPECT_TRUE(wait_until([&] { return changed_in(first, second = s.shot(), h, 40) > 500; }, 60s, 50ms))
                << h << ": " << keep_picture(second, "heads_still");
        EXPECT_TRUE(children_of(f.q->pid()).empty());
        EXPECT_LE(f.q->signal_and_wait(SIGTERM, 10s), kEndBound);
        EXPECT_TRUE(f.q->exited());
        EXPECT_EQ(f.q->status(), 0) << f.q->err();
    }
}

// Input or a signal ends every show at once: the program ends with status
// 0, there was never a process beside it, and it holds no grab meanwhile.
TEST(Monitors, EveryWayOfEndingEndsAllShowsAtOnce) {
    enum class End { Key, Button, Motion, Sigterm, Sigint, Sighup };
    struct Case {
        const Layout& layout;
        End how;
        const char* name;
    };
    const Case cases[] = {
        {kTwoHeads, End::Key, "two heads, a key"},         {kTwoHeads, End::Button, "two heads, a button"},
        {kTwoHeads, End::Motion, "two heads, pointer motion"}, {kTwoHeads, End::Sigterm, "two heads, SIGTERM"},
        {kTwoHeads, End::Sigint, "two heads, SIGINT"},     {kTwoHeads, End::Sighup, "two heads, SIGHUP"},
        {kFourHeads, End::Key, "four heads, a key"},       {kFourHeads, End::Sigterm, "four heads, SIGTERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = session_for(c.layout);
        ASSERT_TRUE(session->ok());
        Session& s = *session;
        XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, 1100, 500);
        XSync(s.display(), False);
        FullscreenShow f(s, c.layout.heads);
        ASSERT_TRUE(f.start()) << f.describe();
        Image shot;
        ASSERT_TRUE(f.cubes_shown(&shot)) << keep_picture(shot, "heads_end") << f.q->err();
        EXPECT_TRUE(children_of(f.q->pid()).empty());
        // The keys go to the show, yet a locker could take them.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(s.display(), &focus, &revert);
        EXPECT_EQ(focus, f.fullscreen) << "the full-screen show has not the keyboard focus";
        EXPECT_TRUE(s.can_grab()) << "the full-screen show holds a grab a screen locker would need";
        const auto t0 = std::chrono::steady_clock::now();
        switch (c.how) {
            case End::Key: s.send_key(f.fullscreen, XK_space); break;
            case End::Button: s.send_button(f.fullscreen); break;
            case End::Motion:
                XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, 1700, 300);
                XSync(s.display(), False);
                break;
            case End::Sigterm: kill(f.q->pid(), SIGTERM); break;
            case End::Sigint: kill(f.q->pid(), SIGINT); break;
            case End::Sighup: kill(f.q->pid(), SIGHUP); break;
        }
        ASSERT_TRUE(f.q->wait(10s));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LE(took, kEndBound);
        EXPECT_TRUE(f.q->exited());
        EXPECT_EQ(f.q->status(), 0) << f.q->err();
        EXPECT_TRUE(s.can_grab()) << "a grab was left behind";
        EXPECT_EQ(s.find_override_redirect(), 0u) << "the full-screen window was left behind";
    }
}

// A killed program cannot clean up: the server takes its windows and grabs
// away, and no process of it is left.
TEST(Monitors, AKilledProgramLeavesNothingBehind) {
    auto session = session_for(kTwoHeads);
    ASSERT_TRUE(session->ok());
    Session& s = *session;
    FullscreenShow f(s, kTwoHeads.heads);
    ASSERT_TRUE(f.start()) << f.describe();
    EXPECT_TRUE(children_of(f.q->pid()).empty());
    kill(f.q->pid(), SIGKILL);
    ASSERT_TRUE(f.q->wait(10s));
    EXPECT_TRUE(wait_until([&] { return s.find_override_redirect() == 0 && s.can_grab(); }, 60s, 50ms));
}

TEST(Monitors, TheShowsFollowTheLayout) {
    auto session = session_for(kTwoHeads);
    ASSERT_TRUE(session->ok());
    Session& s = *session;
    FullscreenShow f(s, kTwoHeads.heads);
    ASSERT_TRUE(f.start()) << f.describe();
    struct Step {
        const char* name;
        std::vector<MonitorRect> heads;
    };
    const Step steps[] = {
        {"second head resized", {{0, 0, 1280, 1024}, {1280, 0, 800, 600}}},
        {"a third head added", {{0, 0, 1280, 1024}, {1280, 0, 1024, 512}, {1280, 512, 1024, 512}}},
        {"the third removed again", {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}},
        {"the second removed", {{0, 0, 1280, 1024}}},
        {"the second added back", {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}},
        {"one head over the whole screen", {{0, 0, 2304, 1024}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        set_heads(s.display(), step.heads);
        // Followed within a second or two; the budget allows a busy machine.
        EXPECT_TRUE(f.layout_shown(step.heads)) << f.describe();
        Image shot;
        EXPECT_TRUE(f.cubes_shown(&shot, &step.heads)) << keep_picture(shot, "layout_step");
        EXPECT_TRUE(children_of(f.q->pid()).empty());
        EXPECT_TRUE(f.q->running()) << f.q->err();
    }
    EXPECT_LE(f.q->signal_and_wait(SIGTERM, 10s), kEndBound);
    EXPECT_EQ(f.q->status(), 0) << f.q->err();
}

// The leftover automatic monitor of RandR beside four set by hand gives no
// fifth, hidden show; a clone inside a larger monitor gives no second cube.
TEST(Monitors, LeftoversAndClonesGetNoShow) {
    struct Case {
        const char* name;
        std::vector<MonitorRect> set;
        bool take_output;
        int listed;  // monitors RandR lists
        std::vector<MonitorRect> shows;
    };
    const Case cases[] = {
        {"four monitors and the automatic one", kFourHeads.heads, false, 5, kFourHeads.heads},
        {"a clone of a smaller monitor inside a larger", {{0, 0, 2304, 1024}, {0, 0, 1280, 1024}}, true, 2,
         {{0, 0, 2304, 1024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(2304, 1024);
        ASSERT_TRUE(s.ok());
        set_heads(s.display(), c.set, c.take_output);
        ASSERT_EQ(randr_monitor_count(s.display()), c.listed);
        EXPECT_EQ(find_monitors(s.display()), c.shows);
        FullscreenShow f(s, c.shows);
        ASSERT_TRUE(f.start()) << f.describe();
        Image shot;
        ASSERT_TRUE(f.cubes_shown(&shot)) << keep_picture(shot, "leftover_clone") << f.q->err();
        for (const MonitorRect& h : c.shows) expect_whole_cube_centred(shot, h, "leftover_clone_whole");
        EXPECT_LE(f.q->signal_and_wait(SIGTERM, 10s), kEndBound);
        EXPECT_EQ(f.q->status(), 0) << f.q->err();
    }
}

// Two screens joined by Xinerama on Xephyr, where RandR knows only the
// first: one whole cube per head, none across the seam, and nothing drawn
// in the part of the screen that belongs to no head.
TEST(Monitors, XineramaHeadsOnXephyrEachShowAWholeCube) {
    if (system("command -v Xephyr >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xephyr is not installed (scripts/test installs xserver-xephyr)";
    Session s(Session::Nested{"Xephyr", {"-screen", "1280x1024", "-screen", "1024x768", "+xinerama"}, 2400, 1100});
    ASSERT_TRUE(s.ok());
    const std::vector<MonitorRect> heads = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    ASSERT_EQ(DisplayWidth(s.display(), 0), 2304);
    EXPECT_EQ(find_monitors(s.display()), heads);
    FullscreenShow f(s, heads);
    ASSERT_TRUE(f.start()) << f.describe();
    Image shot;
    ASSERT_TRUE(f.cubes_shown(&shot)) << keep_picture(shot, "xephyr_cubes") << f.q->err();
    for (const MonitorRect& h : heads) expect_whole_cube_centred(shot, h, "xephyr_whole");
    const Census strip = census_of(shot, {1280, 768, 1024, 256});
    EXPECT_EQ(strip.count[kBlack], strip.total) << keep_picture(shot, "xephyr_strip");
    EXPECT_LE(f.q->signal_and_wait(SIGTERM, 10s), kEndBound);
    EXPECT_EQ(f.q->status(), 0) << f.q->err();
}

// A lost server is one line and status 1, however many shows saw it.
TEST(Monitors, ALostServerIsOneLineAndStatusOne) {
    const Layout one{"one head", 1024, 768, {{0, 0, 1024, 768}}};
    for (const Layout& l : {one, kTwoHeads, kFourHeads}) {
        SCOPED_TRACE(l.name);
        auto session = session_for(l);
        ASSERT_TRUE(session->ok());
        Session& s = *session;
        FullscreenShow f(s, l.heads);
        ASSERT_TRUE(f.start()) << f.describe();
        Image shot;
        ASSERT_TRUE(f.cubes_shown(&shot)) << keep_picture(shot, "lost_server") << f.q->err();
        EXPECT_TRUE(children_of(f.q->pid()).empty());
        s.kill_server();
        ASSERT_TRUE(f.q->wait(30s)) << "hangs after the server went away";
        EXPECT_TRUE(f.q->exited()) << "ended by signal " << f.q->term_signal();
        EXPECT_EQ(f.q->status(), 1);
        const std::string err = f.q->err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("lost the connection to the X server"), std::string::npos) << err;
    }
}

// The settings are read once for all the shows: a bad value is said once.
TEST(Monitors, BadSettingsAreSaidOnceForAllShows) {
    auto session = session_for(kFourHeads);
    ASSERT_TRUE(session->ok());
    Session& s = *session;
    char dir[] = "/tmp/quindle-monitors-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path config(dir);
    std::filesystem::create_directories(config / "quindle");
    std::ofstream(config / "quindle" / "settings") << "int32 Rots = six\n";
    FullscreenShow f(s, kFourHeads.heads);
    ASSERT_TRUE(f.start({{"XDG_CONFIG_HOME", config.string()}})) << f.describe();
    Image shot;
    ASSERT_TRUE(f.cubes_shown(&shot)) << keep_picture(shot, "bad_settings") << f.q->err();
    EXPECT_LE(f.q->signal_and_wait(SIGTERM, 10s), kEndBound);
    EXPECT_EQ(f.q->status(), 0) << f.q->err();
    const std::string err = f.q->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("settings"), std::string::npos) << err;
    std::filesystem::remove_all(config);
}

// A show that fails ends the program with the status and messages of a
// one-monitor show.
TEST(Monitors, TwoHeadsWithoutGlxFailOnceWithStatusOne) {
    Session s(2304, 1024, {"-extension", "GLX"});
    ASSERT_TRUE(s.ok());
    set_heads(s.display(), kTwoHeads.heads);
    auto q = s.run({"--fullscreen"});
    ASSERT_TRUE(q->wait(10s)) << "hangs without GLX";
    EXPECT_TRUE(q->exited());
    EXPECT_EQ(q->status(), 1);
    EXPECT_EQ(q->out(), "Error in InitializeGL()!\nError in InitializeGL()!\n");
    const std::string err = q->err();
    EXPECT_NE(err.find("GLX"), std::string::npos) << err;
    EXPECT_EQ(err.find("GLX"), err.rfind("GLX")) << "said more than once: " << err;
}

}  // namespace

namespace {

// Sixteen heads in a grid of four by four.
Layout sixteen_heads() {
    Layout l{"sixteen heads", 1024, 768, {}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) l.heads.push_back({column * 256, row * 192, 256, 192});
    return l;
}

}  // namespace

// A signal ends sixteen monitors' shows about as soon as one's: they stop
// side by side, not one after another.  The program is built to end within
// 100 ms; kEndBound is what a machine busy twice over can be held to (see
// session.h), and the time taken is recorded for the log.
TEST(Monitors, SixteenMonitorsEndOnASignalTogether) {
    const Layout l = sixteen_heads();
    auto session = session_for(l);
    ASSERT_TRUE(session->ok());
    Session& s = *session;
    ASSERT_EQ(find_monitors(s.display()), l.heads);
    FullscreenShow f(s, l.heads);
    ASSERT_TRUE(f.start()) << f.describe();
    const auto took = f.q->signal_and_wait(SIGTERM, 10s);
    RecordProperty("sigterm_ms", int(took.count()));
    std::printf("SIGTERM to the end with %zu monitors: %d ms\n", l.heads.size(), int(took.count()));
    EXPECT_LE(took, kEndBound);
    EXPECT_TRUE(f.q->exited());
    EXPECT_EQ(f.q->status(), 0) << f.q->err();
    EXPECT_EQ(s.find_override_redirect(), 0u) << "the full-screen window was left behind";
}
