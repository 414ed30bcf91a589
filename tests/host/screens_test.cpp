// The show on a window of the display's second screen (Xvfb with two
// screens, 800x600 and 640x480): given by --window-id (the screen's root
// window, or a window on it) or by $XSCREENSAVER_WINDOW with --root, it
// draws the cube there, with that screen's visual and GL configuration,
// says nothing, draws nothing on the first screen and ends cleanly.
#include <gtest/gtest.h>  // before X11's macros

#include "session.h"

#include <csignal>
#include <cstdio>

namespace {

struct ScreenCase {
    const char* name;
    bool root;             // the screen's root window, else a window on it
    bool from_environment;  // --root with $XSCREENSAVER_WINDOW, else --window-id
};
const ScreenCase kScreenCases[] = {
    {"--window-id of the root window", true, false},
    {"--window-id of a window", false, false},
    {"--root with $XSCREENSAVER_WINDOW", true, true},
};

TEST(SecondScreen, TheCubeAppearsOnTheGivenWindow) {
    for (const ScreenCase& c : kScreenCases) {
        SCOPED_TRACE(c.name);
        Session s(800, 600, {"-screen", "1", "640x480x24"});
        ASSERT_TRUE(s.ok());
        Display* d = s.display();
        ASSERT_EQ(ScreenCount(d), 2);
        Window target = RootWindow(d, 1);
        if (!c.root) {
            target = XCreateSimpleWindow(d, RootWindow(d, 1), 60, 40, 400, 300, 0, 0, 0xff00ff);
            XMapWindow(d, target);
            XSync(d, False);
        }
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", (unsigned long)target);
        auto q = c.from_environment ? s.run({"--root"}, {{"XSCREENSAVER_WINDOW", id}}) : s.run({"--window-id", id});
        ASSERT_TRUE(wait_for_cube(s, target, "second_screen")) << q->out() << q->err();
        EXPECT_TRUE(q->running());
        EXPECT_FALSE(shows_cube(census(s.shot(RootWindow(d, 0))))) << "nothing on the first screen";
        EXPECT_EQ(q->signal_and_wait(SIGTERM, 10s) <= 10s && q->exited() ? q->status() : -1, 0);
        EXPECT_EQ(q->out(), "");
        EXPECT_EQ(q->err(), "");
    }
}

}  // namespace
