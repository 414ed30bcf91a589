// The one rule for which input ends a show, in a window and on the whole
// screen, as both back ends' hosts apply it.
#include <gtest/gtest.h>

#include "host/show_input.h"

#include <X11/keysym.h>
#if __has_include(<xkbcommon/xkbcommon-keysyms.h>)
#include <xkbcommon/xkbcommon-keysyms.h>
// Set only where xkbcommon's keysym header is found; without it the XKB rows drop out and the rest
// of the table still builds.
#define QUINDLE_TEST_XKB 1
#endif

namespace {

struct InputCase {
    const char* name;
    GLInput input;
    // Expected answer when the second argument of input_ends_show is false; ends_fullscreen below
    // is the one for true.
    bool ends_window;
    bool ends_fullscreen;
};

// In a window only q, Q, Escape and the close request end the show; on the full screen every row
// does, even a key whose keysym is 0.
const InputCase kCases[] = {
    {"q", {GLInputKind::Key, XK_q}, true, true},
    {"Q (with Shift)", {GLInputKind::Key, XK_Q}, true, true},
    {"Escape", {GLInputKind::Key, XK_Escape}, true, true},
#ifdef QUINDLE_TEST_XKB
    // The Wayland back end's keysyms.
    {"XKB's q", {GLInputKind::Key, XKB_KEY_q}, true, true},
    {"XKB's Q", {GLInputKind::Key, XKB_KEY_Q}, true, true},
    {"XKB's Escape", {GLInputKind::Key, XKB_KEY_Escape}, true, true},
    {"XKB's a", {GLInputKind::Key, XKB_KEY_a}, false, true},
#endif
    {"another key", {GLInputKind::Key, XK_a}, false, true},
    {"w, next to q", {GLInputKind::Key, XK_w}, false, true},
    {"Return", {GLInputKind::Key, XK_Return}, false, true},
    {"a key without a keysym", {GLInputKind::Key, 0}, false, true},
    {"a button", {GLInputKind::Button}, false, true},
    {"pointer motion", {GLInputKind::Motion}, false, true},
    {"a touch", {GLInputKind::Touch}, false, true},
    {"the window's close", {GLInputKind::Close}, true, true},
    {"the keyboard taken by another client", {GLInputKind::FocusLost}, false, true},
};

TEST(ShowInput, EachInputEndsTheShowAsTheModeSays) {
    for (const InputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both modes are checked for each row: XK_a must give false here and true in the next
        // call. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(input_ends_show(c.input, false), c.ends_window);
        EXPECT_EQ(input_ends_show(c.input, true), c.ends_fullscreen);
    }
}

}  // namespace
