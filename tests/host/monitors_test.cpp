// --fullscreen on several monitors: which monitors are used, one whole cube
// centred on each head of a two-head server (RandR monitors set on Xvfb),
// every way of ending stopping every show at once, a killed program taking
// its shows along, and the shows following a layout change.
#include <gtest/gtest.h>

#include "host/monitors.h"
#include "session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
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

TEST(MonitorChoice, RandRThenXineramaThenTheWholeScreen) {
    const std::vector<MonitorRect> two = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    const std::vector<MonitorRect> other = {{0, 0, 1152, 1024}, {1152, 0, 1152, 1024}};
    struct Case {
        const char* name;
        std::vector<MonitorRect> randr, xinerama;
        std::vector<MonitorRect> expected;
    };
    const Case cases[] = {
        {"RandR's monitors first", two, other, two},
        {"Xinerama's when RandR has none", {}, other, other},
        {"the whole screen when neither has any", {}, {}, {{0, 0, 2304, 1024}}},
        {"mirrored outputs give one monitor", {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {1280, 0, 1024, 768}}, {}, two},
        {"clipped to the screen", {{-100, 0, 1380, 1024}, {1280, 200, 1200, 900}}, {},
         {{0, 0, 1280, 1024}, {1280, 200, 1024, 824}}},
        {"empty and off-screen ones dropped", {{0, 0, 0, 768}, {3000, 0, 800, 600}, {1280, 0, 1024, 768}}, {},
         {{1280, 0, 1024, 768}}},
        {"RandR with only unusable monitors falls back", {{0, 0, 0, 0}}, other, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_monitors(c.randr, c.xinerama, 2304, 1024), c.expected);
    }
}

// Sets the server's RandR monitors to `heads`; the first takes the
// server's one output, so the output's own monitor gives way.  They last
// as long as the connection.
void set_heads(Display* d, const std::vector<MonitorRect>& heads) {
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
        XRRMonitorInfo* m = XRRAllocateMonitor(d, i == 0 ? 1 : 0);
        m->name = XInternAtom(d, ("HEAD" + std::to_string(i)).c_str(), False);
        m->x = heads[i].x;
        m->y = heads[i].y;
        m->width = heads[i].width;
        m->height = heads[i].height;
        m->mwidth = heads[i].width / 4;
        m->mheight = heads[i].height / 4;
        m->primary = i == 0;
        if (i == 0) m->outputs[0] = res->outputs[0];
        XRRSetMonitor(d, root, m);
        XRRFreeMonitors(m);
    }
    XRRFreeScreenResources(res);
    XSync(d, False);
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

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The child windows of the full-screen window and where they are.
std::vector<MonitorRect> show_windows(Session& s, Window fullscreen) {
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    std::vector<MonitorRect> out;
    if (!XQueryTree(s.display(), fullscreen, &root, &parent, &kids, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(s.display(), kids[i], &a)) out.push_back({a.x, a.y, a.width, a.height});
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

// A two-head server, 1280 x 1024 beside 1024 x 768.
class TwoHeads : public ::testing::Test {
public:
    const std::vector<MonitorRect> heads = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    void SetUp() override {
        ASSERT_TRUE(s.ok());
        set_heads(s.display(), heads);
    }
    // Starts --fullscreen and waits until there is one show a head.
    std::unique_ptr<Child> start() {
        auto q = s.run({"--fullscreen", "--rots", "10"});
        wait_until([&] { return (fullscreen = s.find_override_redirect()) != 0; }, 60s);
        wait_until([&] { return children_of(q->pid()).size() == heads.size(); }, 60s);
        return q;
    }
    // Waits until every head shows a cube.
    bool cubes_shown(Image* last) {
        return wait_until([&] {
            *last = s.shot();
            for (const MonitorRect& h : heads)
                if (!shows_cube(census(*last, h.x, h.y, h.x + h.width, h.y + h.height))) return false;
            return true;
        }, 60s, 100ms);
    }

    Session s{2304, 1024};
    Window fullscreen = 0;
};

TEST_F(TwoHeads, TheMonitorsAreFoundWithRandR) { EXPECT_EQ(find_monitors(s.display()), heads); }

TEST_F(TwoHeads, EachHeadShowsItsOwnWholeCubeCentredOnItAndBothMove) {
    auto q = start();
    ASSERT_NE(fullscreen, 0u) << q->err();
    ASSERT_EQ(children_of(q->pid()).size(), 2u) << q->err();
    EXPECT_EQ(show_windows(s, fullscreen), heads);
    Image first;
    ASSERT_TRUE(cubes_shown(&first)) << keep_picture(first, "two_heads_cubes") << q->err();
    for (const MonitorRect& h : heads) {
        SCOPED_TRACE(::testing::Message() << "head " << h);
        Census c = census(first, h.x, h.y, h.x + h.width, h.y + h.height);
        // The whole cube: its stickers keep clear of the head's edges.
        const int margin = h.height / 20;
        EXPECT_GE(c.left, h.x + margin) << keep_picture(first, "two_heads_whole");
        EXPECT_LE(c.right, h.x + h.width - margin);
        EXPECT_GE(c.top, h.y + margin);
        EXPECT_LE(c.bottom, h.y + h.height - margin);
        EXPECT_NEAR((c.left + c.right) / 2.0, h.x + h.width / 2.0, h.width / 10.0);
        EXPECT_NEAR((c.top + c.bottom) / 2.0, h.y + h.height / 2.0, h.height / 10.0);
    }
    // Each head has its own show, and both move.
    Image second = first;
    for (const MonitorRect& h : heads)
        EXPECT_TRUE(wait_until([&] { return changed_in(first, second = s.shot(), h, 40) > 500; }, 60s))
            << h << ": " << keep_picture(second, "two_heads_still");
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kEndBound);
}

TEST_F(TwoHeads, EveryWayOfEndingEndsBothShowsAtOnce) {
    enum class End { Key, Button, Motion, Sigterm, Sigint };
    struct Case {
        End how;
        const char* name;
    };
    const Case cases[] = {
        {End::Key, "a key"}, {End::Button, "a button"}, {End::Motion, "pointer motion"},
        {End::Sigterm, "SIGTERM"}, {End::Sigint, "SIGINT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, 1100, 500);
        XSync(s.display(), False);
        auto q = start();
        const std::vector<pid_t> shows = children_of(q->pid());
        ASSERT_EQ(shows.size(), 2u) << q->err();
        Image shot;
        ASSERT_TRUE(cubes_shown(&shot)) << keep_picture(shot, "two_heads_end") << q->err();
        const auto t0 = std::chrono::steady_clock::now();
        switch (c.how) {
            case End::Key: s.send_key(fullscreen, XK_space); break;
            case End::Button: s.send_button(fullscreen); break;
            case End::Motion:
                XWarpPointer(s.display(), None, DefaultRootWindow(s.display()), 0, 0, 0, 0, 1700, 300);
                XSync(s.display(), False);
                break;
            case End::Sigterm: kill(q->pid(), SIGTERM); break;
            case End::Sigint: kill(q->pid(), SIGINT); break;
        }
        ASSERT_TRUE(q->wait(10s));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LE(took, kEndBound);
        EXPECT_TRUE(q->exited());
        EXPECT_EQ(q->status(), 0) << q->err();
        for (pid_t p : shows) EXPECT_TRUE(gone(p)) << "show " << p << " is left";
    }
}

TEST_F(TwoHeads, AKilledProgramTakesItsShowsAlong) {
    auto q = start();
    const std::vector<pid_t> shows = children_of(q->pid());
    ASSERT_EQ(shows.size(), 2u) << q->err();
    kill(q->pid(), SIGKILL);
    ASSERT_TRUE(q->wait(10s));
    // Orphans are reaped by whoever adopts them: wait for them to vanish.
    for (pid_t p : shows) EXPECT_TRUE(wait_until([&] { return gone(p); }, 60s)) << "show " << p << " is left";
}

TEST_F(TwoHeads, TheShowsFollowTheLayout) {
    auto q = start();
    ASSERT_EQ(children_of(q->pid()).size(), 2u) << q->err();
    struct Step {
        const char* name;
        std::vector<MonitorRect> heads;
    };
    const Step steps[] = {
        {"second head resized", {{0, 0, 1280, 1024}, {1280, 0, 800, 600}}},
        {"a third head added", {{0, 0, 1280, 1024}, {1280, 0, 1024, 512}, {1280, 512, 1024, 512}}},
        {"back to two", {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        set_heads(s.display(), step.heads);
        // Followed within a second or two; the budget allows a busy machine.
        EXPECT_TRUE(wait_until([&] {
            return show_windows(s, fullscreen) == step.heads && children_of(q->pid()).size() == step.heads.size();
        }, 60s)) << show_windows(s, fullscreen).size() << " windows, " << children_of(q->pid()).size() << " shows";
    }
    // One head left: the show runs in the program itself again.
    set_heads(s.display(), {{0, 0, 2304, 1024}});
    EXPECT_TRUE(wait_until([&] { return children_of(q->pid()).empty(); }, 60s));
    Image shot;
    EXPECT_TRUE(wait_until([&] { return shows_cube(census(shot = s.shot())); }, 60s, 100ms))
        << keep_picture(shot, "one_head_again");
    EXPECT_TRUE(q->running()) << q->err();
    EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kEndBound);
    EXPECT_EQ(q->status(), 0) << q->err();
}

// A show that fails ends the program with the status and messages of a
// one-monitor show.
TEST(TwoHeadsWithoutGlx, FailOnceWithStatusOne) {
    Session s(2304, 1024, {"-extension", "GLX"});
    ASSERT_TRUE(s.ok());
    set_heads(s.display(), {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}});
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
