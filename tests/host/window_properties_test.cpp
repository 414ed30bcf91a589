// What the show's own window tells window managers and launchers: the
// --window window carries its UTF-8 title, the process's pid with the
// machine it runs on, the icon and the class the launcher names, and asks
// for a position only when --geometry gives one; a window the show is
// given (--window-id, --root with $XSCREENSAVER_WINDOW) gets none of that.
#include <gtest/gtest.h>  // before X11's macros

#include "quindle_icon.h"
#include "quindle_version.h"
#include "session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

constexpr const char* kTitle = "Quindle " QUINDLE_VERSION;

// A property's type and values (bytes for format 8, longs for format 32).
struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<long> longs;
};
Property read_property(Display* d, Window w, const char* name) {
    Property p;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, LONG_MAX / 4, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return p;
    p.type = type;
    p.format = format;
    if (data && format == 8) p.bytes.assign(reinterpret_cast<const char*>(data), count);
    // Xlib hands format 32 over as longs, sign-extended: keep the 32 bits.
    if (data && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) p.longs.push_back(values[i] & 0xffffffffL);
    }
    if (data) XFree(data);
    return p;
}

// The properties a top-level window of the show carries, by name.
const char* const kTopLevelProperties[] = {"WM_NAME", "_NET_WM_NAME", "_NET_WM_PID", "WM_CLIENT_MACHINE",
                                           "_NET_WM_ICON", "WM_CLASS", "WM_NORMAL_HINTS"};

// The names of the properties window w has.
std::set<std::string> property_names(Display* d, Window w) {
    std::set<std::string> names;
    int n = 0;
    Atom* atoms = XListProperties(d, w, &n);
    for (int i = 0; i < n; ++i) {
        char* name = XGetAtomName(d, atoms[i]);
        if (name) names.insert(name);
        if (name) XFree(name);
    }
    if (atoms) XFree(atoms);
    return names;
}

// Window w and every window below it.
std::vector<Window> subtree(Display* d, Window w) {
    std::vector<Window> out{w};
    for (size_t i = 0; i < out.size(); ++i) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, out[i], &root, &parent, &kids, &n)) out.insert(out.end(), kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

// StartupWMClass of the launcher's desktop entry.
std::string startup_wm_class() {
    std::ifstream in(QUINDLE_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
    return std::string();
}

std::string this_host() {
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// --geometry (or none) and the size hints it must give.
struct HintCase {
    std::vector<std::string> args;
    long flags;            // of USSize, PSize, USPosition, PPosition, PWinGravity
    int x, y, width, height;  // x, y only where a position is asked for
    int gravity;              // where PWinGravity is set
};
// The screen is 1024x768: without --geometry the window is the largest
// 4:3 size within 90 % of it.
const HintCase kHintCases[] = {
    {{"--window"}, PSize, 0, 0, 920, 690, 0},
    {{"--window", "--geometry", "640x480"}, USSize, 0, 0, 640, 480, 0},
    {{"--window", "--geometry", "640x480+10+20"}, USSize | USPosition, 10, 20, 640, 480, 0},
    {{"--window", "--geometry", "320x240-0-0"}, USSize | USPosition | PWinGravity, 1024 - 320, 768 - 240, 320, 240,
     SouthEastGravity},
    {{"--window", "--geometry", "300x200-30+40"}, USSize | USPosition | PWinGravity, 1024 - 300 - 30, 40, 300, 200,
     NorthEastGravity},
};

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

TEST(WindowProperties, TheWindowTellsWhoItIsAndAsksForAPlaceOnlyWhenGiven) {
    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    Display* d = s.display();
    const std::string wm_class = startup_wm_class();
    ASSERT_EQ(wm_class, "Quindle") << "the launcher's StartupWMClass";
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(joined(c.args));
        auto q = s.run(c.args);
        Window w = 0;
        // Mapped only after every property is set.
        ASSERT_TRUE(wait_until([&] {
            w = s.find_named(kTitle);
            XWindowAttributes a;
            return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
        }, 20s)) << q->err();

        const Property name = read_property(d, w, "_NET_WM_NAME");
        EXPECT_EQ(name.type, XInternAtom(d, "UTF8_STRING", False));
        EXPECT_EQ(name.bytes, kTitle);
        EXPECT_EQ(read_property(d, w, "WM_NAME").bytes, kTitle);
        EXPECT_EQ(read_property(d, w, "_NET_WM_PID").longs, std::vector<long>{long(q->pid())});
        EXPECT_EQ(read_property(d, w, "WM_CLIENT_MACHINE").bytes, this_host());
        // WM_CLASS: instance and class, each ended by a NUL.
        EXPECT_EQ(read_property(d, w, "WM_CLASS").bytes, std::string("quindle") + '\0' + wm_class + '\0');

        const Property icon = read_property(d, w, "_NET_WM_ICON");
        EXPECT_EQ(icon.type, XA_CARDINAL);
        EXPECT_EQ(icon.format, 32);
        std::vector<long> table(std::begin(kQuindleIcon), std::end(kQuindleIcon));
        EXPECT_TRUE(icon.longs == table) << icon.longs.size() << " values against the table's " << table.size();
        std::vector<long> sizes;
        for (size_t at = 0; at + 2 <= icon.longs.size(); at += 2 + size_t(icon.longs[at] * icon.longs[at + 1]))
            sizes.push_back(icon.longs[at]);
        EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64, 128}));

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
        const long placing = USSize | PSize | USPosition | PPosition | PWinGravity;
        EXPECT_EQ(hints.flags & placing, c.flags);
        EXPECT_EQ(hints.width, c.width);
        EXPECT_EQ(hints.height, c.height);
        if (c.flags & USPosition) {
            EXPECT_EQ(hints.x, c.x);
            EXPECT_EQ(hints.y, c.y);
        }
        if (c.flags & PWinGravity) {
            EXPECT_EQ(hints.win_gravity, c.gravity);
        }
        EXPECT_EQ(q->signal_and_wait(SIGTERM, 10s) <= 10s && q->exited() ? q->status() : -1, 0) << q->err();
        ASSERT_TRUE(wait_until([&] { return s.find_named(kTitle) == 0; }, 10s));
    }
}

// Inside a window it is given, the show leaves that window's properties
// as they were and gives none of a top-level window's to any window it
// makes there.
TEST(WindowProperties, AGivenWindowGetsNone) {
    struct Case {
        const char* name;
        bool from_environment;
    };
    const Case cases[] = {{"--window-id", false}, {"--root with $XSCREENSAVER_WINDOW", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(800, 600);
        ASSERT_TRUE(s.ok());
        Display* d = s.display();
        const Window parent = s.make_window(50, 40, 400, 300, 0xff00ff);
        XStoreName(d, parent, "host's window");
        XSync(d, False);
        const std::set<std::string> before = property_names(d, parent);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", (unsigned long)parent);
        auto q = c.from_environment ? s.run({"--root"}, {{"XSCREENSAVER_WINDOW", id}}) : s.run({"--window-id", id});
        ASSERT_TRUE(wait_for_cube(s, parent, "given_window_properties")) << q->err();
        EXPECT_EQ(property_names(d, parent), before);
        const std::vector<Window> windows = subtree(d, parent);
        EXPECT_GT(windows.size(), 1u) << "the show's windows inside";
        for (Window w : windows)
            for (const char* name : kTopLevelProperties) {
                if (w == parent && std::string(name) == "WM_NAME") continue;  // the host's own
                EXPECT_EQ(read_property(d, w, name).type, Atom(None)) << name << " on 0x" << std::hex << w;
            }
        EXPECT_EQ(q->signal_and_wait(SIGTERM, 10s) <= 10s && q->exited() ? q->status() : -1, 0) << q->err();
    }
}

}  // namespace
