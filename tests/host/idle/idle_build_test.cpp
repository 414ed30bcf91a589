// quindle --idle on a Wayland session it cannot watch, in a build with the
// Wayland back end (no compositor at $WAYLAND_DISPLAY) and in one without
// it (an X11-only build, whose watcher has no Wayland idle protocols): one
// line that names the compositor and why, and status 1, never a watch of
// $DISPLAY in its place.
#include <gtest/gtest.h>
#include "child.h"
#include "process.h"
#include "temp_folder.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

#if QUINDLE_TEST_WAYLAND_BUILT
constexpr const char* kWhy = "cannot connect to the Wayland compositor \"quindle-no-compositor\"";
#else
constexpr const char* kWhy =
    "the Wayland compositor \"quindle-no-compositor\" cannot be watched: this quindle was built without its "
    "Wayland back end";
#endif

TEST(IdleWaylandSession, UnwatchableCompositorIsOneLineAndStatusOne) {
    const TempFolder runtime("quindle-idle-runtime");
    ASSERT_FALSE(runtime.path().empty());
    const Ran r = run_to_end(quindle_program(), {"--idle", "--timeout", "1"},
                             {{"WAYLAND_DISPLAY", "quindle-no-compositor"}, {"DISPLAY", ":0"},
                              {"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime.path()}},
                             60s);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(kWhy), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
