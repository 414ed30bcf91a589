// Telling XScreenSaver from the other screen savers that hand a hack a
// window, and the speed rule that follows: the decision on window classes,
// the speed choice, and the X query on windows dressed as each host hands
// them over.
#include <gtest/gtest.h>

#include "host/x11/saver_host.h"
#include "host_windows.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace {

TEST(SaverHost, XScreenSaverIsToldByTheClassesOfTheWindowAndItsAncestors) {
    const WindowClass none{};
    struct Case {
        const char* name;
        std::vector<WindowClass> lineage;  // the window's own class first
        bool xscreensaver;
    };
    const Case cases[] = {
        {"the daemon's saver window", {{"xscreensaver", "XScreenSaver"}}, true},
        {"the preview inside the settings dialog", {none, {"xscreensaver-settings", "Xscreensaver-settings"}}, true},
        {"the preview a level deeper", {none, none, {"xscreensaver-settings", "Xscreensaver-settings"}}, true},
        {"the class in another case", {{"x", "XSCREENSAVER"}}, true},
        {"MATE's child of its saver window", {none, {"mate-screensaver", "Mate-screensaver"}}, false},
        {"xsecurelock's saver window", {{"saver_multiplex_screen", "xsecurelock"}, none}, false},
        {"a window without a class", {none}, false},
        {"no window at all", {}, false},
        {"only the instance name is XScreenSaver's", {{"xscreensaver", "Other"}}, false},
        {"a class that only begins like it", {{"xscreensaver-clone", "XScreenSaverClone"}}, false},
        {"a class that only ends like it", {{"my-xscreensaver", "NotXScreenSaver"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_xscreensaver(c.lineage), c.xscreensaver);
    }
}

TEST(SaverHost, OnlyXScreenSaverLeavesTheStoredSettingUnread) {
    struct Case {
        int32 rots_option;  // --rots, 0 when not given
        bool xscreensaver;
        bool read_stored;
        int32 rots;         // what replaces the stored "Rots", 0 for nothing
    };
    const Case cases[] = {
        {0, true, false, kRotsDefault},  // the slider at its default: no --rots
        {3, true, false, 3},
        {10, true, false, 10},
        {0, false, true, 0},
        {3, false, true, 3},
        {1, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--rots " + std::to_string(c.rots_option) + (c.xscreensaver ? " under" : " not under") +
                     " XScreenSaver");
        const SpeedChoice choice = choose_speed(c.rots_option, c.xscreensaver);
        EXPECT_EQ(choice.read_stored, c.read_stored);
        EXPECT_EQ(choice.rots, c.rots);
    }
}

// The query on a private server: each host's window as it hands it over,
// in every mode that is given a window, and the modes that are not.
TEST(SaverHost, QueryFindsXScreenSaverWindowsAndNoOther) {
    PrivateXServer server(640, 480);
    ASSERT_TRUE(server.ok());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(setenv("DISPLAY", server.name().c_str(), 1), 0);

    for (Host host : kHosts) {
        SCOPED_TRACE(host_name(host));
        const Window w = make_host_window(display, host, 320, 240);
        ASSERT_NE(w, Window(0));
        const std::vector<WindowClass> lineage = window_lineage(w);
        ASSERT_FALSE(lineage.empty());
        EXPECT_EQ(from_xscreensaver(lineage), is_xscreensaver(host));

        Options root;  // --root under $XSCREENSAVER_WINDOW
        root.mode = ShowMode::Root;
        root.root_from_env = true;
        root.window_id = w;
        Options given = root;  // --window-id, as the settings preview adds it
        given.mode = ShowMode::WindowId;
        given.root_from_env = false;
        EXPECT_EQ(handed_by_xscreensaver(root), is_xscreensaver(host));
        EXPECT_EQ(handed_by_xscreensaver(given), is_xscreensaver(host));
        // No window handed over: the bare root window and our own windows.
        for (ShowMode mode : {ShowMode::Root, ShowMode::Window, ShowMode::Fullscreen}) {
            Options own;
            own.mode = mode;
            own.window_id = w;
            EXPECT_FALSE(handed_by_xscreensaver(own)) << int(mode);
        }
    }

    // A window that is gone and one that never was: no lineage, no error
    // that could end the program.
    const Window gone = make_host_window(display, Host::XScreenSaver, 100, 100);
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_TRUE(window_lineage(gone).empty());
    EXPECT_TRUE(window_lineage(0x7ffffff0).empty());
    XCloseDisplay(display);

    // No display: nothing, quietly.
    ASSERT_EQ(setenv("DISPLAY", ":99999", 1), 0);
    EXPECT_TRUE(window_lineage(1).empty());
    unsetenv("DISPLAY");
}

}  // namespace
