// quindle --idle on a headless sway (org_kde_kwin_idle): the show starts
// after the delay and not before, on every output, a key ends it and it
// starts again; an idle-inhibiting window and an org.freedesktop.ScreenSaver
// inhibit hold it off; logind's lock ends it, and a show started under
// swaylock ends by itself; the locker's own timeout
// still fires while the show runs; a killed watcher's show ends with it; a
// lost compositor ends the watcher; weston, which offers no idle protocol,
// is refused in one line.
#include <gtest/gtest.h>

#include "compositor.h"
#include "child.h"
#include "idle_support.h"
#include "picture.h"
#include "session_bus.h"
#include "temp_folder.h"
#include "wait.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDelaySeconds = 2;
constexpr int kWidth = 640, kHeight = 480;
// How long an orphaned show may take to end: it is asked to at once, and
// ends in well under a second; the bound holds on a machine busy twice
// over.  (Without that request it runs on until input comes.)
constexpr auto kOrphanBudget = 10s;

class IdleSway : public IdleWatcherTest {
protected:
    IdleSway() : IdleWatcherTest(kDelaySeconds) {}
    void SetUp() override {
        if (!HeadlessCompositor::installed(CompositorKind::Sway)) GTEST_SKIP() << "sway is not installed";
        compositor = std::make_unique<HeadlessCompositor>(CompositorKind::Sway, CompositorSetup{kWidth, kHeight});
        ASSERT_TRUE(compositor->ok()) << compositor->log();
        ASSERT_FALSE(config.path().empty());
    }

    // A client's environment on this compositor, without a session bus.
    std::map<std::string, std::string> env() const override {
        auto e = compositor->client_env();
        e["XDG_CONFIG_HOME"] = config.path();
        e["DBUS_SESSION_BUS_ADDRESS"] = "";
        return e;
    }
    // Whether every output shows the cube.
    bool outputs_show_cube() {
        for (const std::string& output : compositor->outputs()) {
            const Image shot = compositor->screenshot(output);
            if (shot.width == 0 || !shows_cube(census(shot))) return false;
        }
        return true;
    }

    std::unique_ptr<HeadlessCompositor> compositor;
    TempFolder config{"quindle-idle-config"};
};

TEST_F(IdleSway, ShowStartsAfterTheDelayOnEveryOutputEndsOnAKeyAndStartsAgain) {
    ASSERT_TRUE(compositor->swaymsg("create_output"));
    ASSERT_TRUE(wait_until([&] { return compositor->outputs().size() == 2; }, kEventBudget));
    ASSERT_TRUE(compositor->hold_keyboard());
    // The compositor counts the delay from the watcher's request, which
    // comes after this.
    const auto started = Clock::now();
    start_watcher();
    const pid_t first = wait_for_show();
    ASSERT_GT(first, 0) << watcher->err();
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(kDelaySeconds) - kClockSlack) << "the show came early";
    EXPECT_TRUE(wait_until([&] { return outputs_show_cube(); }, kEventBudget, 100ms)) << "not every output shows it";

    const auto typed = Clock::now();
    ASSERT_TRUE(compositor->key("a"));
    ASSERT_TRUE(wait_until([&] { return !process_alive(first); }, kEventBudget)) << "a key did not end the show";
    EXPECT_TRUE(watcher->running()) << watcher->err();
    const pid_t second = wait_for_show();
    ASSERT_GT(second, 0) << watcher->err();
    EXPECT_NE(second, first);
    EXPECT_GE(Clock::now() - typed, std::chrono::seconds(kDelaySeconds) - kClockSlack)
        << "the second show came before the delay after the key";
}

TEST_F(IdleSway, AnIdleInhibitingWindowHoldsItOffUntilItLetsGo) {
    // A visible window that inhibits idleness, as a video player's does.
    Child player(quindle_program(), {"--window"}, env());
    ASSERT_TRUE(wait_until([&] { return compositor->swaymsg("[app_id=quindle] inhibit_idle open"); }, kEventBudget))
        << player.err();
    start_watcher(1);
    const auto held_until = Clock::now() + 3s;
    while (Clock::now() < held_until) {
        ASSERT_EQ(show_of(watcher->pid()), -1) << "a show started over an idle-inhibiting window";
        ASSERT_TRUE(watcher->running()) << watcher->err();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(compositor->swaymsg("[app_id=quindle] inhibit_idle none"));
    EXPECT_GT(wait_for_show(), 0) << "no show once the window let go: " << watcher->err();
}

// A video player that inhibits only through org.freedesktop.ScreenSaver
// (the watcher's own service here): sway knows nothing of it and says the
// user is idle, yet no show starts; once the player lets go, the delay
// counts afresh and a show comes.
TEST_F(IdleSway, AScreenSaverInhibitHoldsItOffAndItsEndLetsItStart) {
    PrivateSessionBus bus("");
    ASSERT_TRUE(bus.ok());
    auto e = env();
    e["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    start_watcher(1, e);
    ASSERT_TRUE(wait_until([&] { return bus_name_owned(e, "org.freedesktop.ScreenSaver") || !watcher->running(); },
                           kEventBudget))
        << watcher->err();
    auto player = start_standin(QUINDLE_INHIBIT_CALLER, {}, e, "inhibited");
    ASSERT_TRUE(player);
    EXPECT_TRUE(no_show_for(*watcher, 3s)) << "a show started over an inhibit: " << watcher->err();
    player->signal_and_wait(SIGTERM, kEventBudget);
    ASSERT_NE(player->out().find("released"), std::string::npos) << player->err();
    const auto released = Clock::now();
    EXPECT_GT(wait_for_show(), 0) << "no show once the inhibit ended: " << watcher->err();
    EXPECT_GE(Clock::now() - released, 1s - kClockSlack) << "the delay did not count from the inhibit's end";
}

// logind says the session locks while the show runs: the show ends at
// once, and none starts until the unlock.
TEST_F(IdleSway, ALockEndsTheShowAndHoldsOffTheNext) {
    PrivateSessionBus system_bus("");
    ASSERT_TRUE(system_bus.ok());
    auto e = env();
    e["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.address();
    e["XDG_SESSION_ID"] = "c7";
    auto locker = start_standin(QUINDLE_LOCK_STANDIN, {"logind"}, e, "ready");
    ASSERT_TRUE(locker);
    ASSERT_TRUE(compositor->hold_keyboard());
    start_watcher(1, e);
    ASSERT_TRUE(wait_until([&] { return locker->out().find("asked GetSession") != std::string::npos; }, kEventBudget))
        << watcher->err();
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    ASSERT_TRUE(wait_until([&] { return outputs_show_cube(); }, kEventBudget, 100ms)) << "the show shows nothing";
    const auto lock_sent = Clock::now();
    kill(locker->pid(), SIGUSR1);
    ASSERT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget, 1ms)) << "the lock did not end the show";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lock_sent);
    std::printf("sway, logind: from the lock to the show's end %lld ms\n", static_cast<long long>(took.count()));
    RecordProperty("lock_to_end_ms", int(took.count()));
    EXPECT_TRUE(no_show_for(*watcher, 3s)) << "a show started under the lock: " << watcher->err();
    kill(locker->pid(), SIGUSR2);
    EXPECT_GT(wait_for_show(), 0) << "no show after the unlock: " << watcher->err();
}

// swaylock announces nothing on sway 1.7: a show the watcher starts under
// it learns of the lock from the keyboard it never gets, and ends; the
// next waits for the user's next quiet time, not for the next delay.
TEST_F(IdleSway, AShowStartedUnderSwaylockEndsAndNoneFollowsWhileLocked) {
    if (access("/usr/bin/swaylock", X_OK) != 0) GTEST_SKIP() << "swaylock is not installed";
    ASSERT_TRUE(compositor->hold_keyboard());
    Child swaylock("/usr/bin/swaylock", {"--color", "336699"}, env());
    Image shot;
    ASSERT_EQ(wait_for_colour(*compositor, "HEADLESS-1", 0x336699, kEventBudget, &shot), 0u)
        << "swaylock never locked: " << swaylock.err();
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget, 10ms))
        << "the show went on under the lock";
    EXPECT_TRUE(no_show_for(*watcher, 3s)) << "another show started under the lock: " << watcher->err();
    EXPECT_TRUE(swaylock.running()) << swaylock.err();
    EXPECT_EQ(watcher->err(), "");
}

TEST_F(IdleSway, TheLockersTimeoutStillFiresWhileTheShowRuns) {
    if (access("/usr/bin/swayidle", X_OK) != 0) GTEST_SKIP() << "swayidle is not installed";
    const std::string flag = config.path() + "/locked";
    // The locker's timeout (4 s) is longer than the show's (1 s): it must
    // fire on time while the show runs, for the show holds no inhibitor
    // and resets no idle time.
    const auto started = Clock::now();
    Child swayidle("/usr/bin/swayidle", {"timeout", "4", "touch " + flag}, env());
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    struct stat st;
    ASSERT_TRUE(wait_until([&] { return stat(flag.c_str(), &st) == 0; }, kEventBudget))
        << "the locker's timeout never fired while the show ran";
    EXPECT_GE(Clock::now() - started, 4s - kClockSlack);
    EXPECT_TRUE(process_alive(show)) << "the show ended before the locker's timeout";
}

// However the watcher ends, its show goes with it: killed, it cannot ask.
TEST_F(IdleSway, AKilledWatchersShowEndsWithIt) {
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    ASSERT_TRUE(wait_until([&] { return outputs_show_cube(); }, kEventBudget, 100ms)) << watcher->err();
    watcher->signal_and_wait(SIGKILL, kEventBudget);
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kOrphanBudget)) << "the show outlived its watcher";
    kill(show, SIGKILL);
}

TEST_F(IdleSway, ALostCompositorEndsWatcherAndShowWithOneLine) {
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    compositor->kill_now();
    ASSERT_TRUE(watcher->wait(kEventBudget));
    EXPECT_EQ(watcher->status(), 1);
    EXPECT_NE(watcher->err().find("quindle: lost the Wayland compositor"), std::string::npos) << watcher->err();
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget));
}

// The settings panel opens natively on the Wayland session (no X server
// here at all), with the app id of its own desktop entry (the show's is
// quindle), and ends with status 0 on SIGTERM.  It gets a session bus, as
// in a desktop session, for GTK's accessibility bridge.
TEST_F(IdleSway, SettingsPanelOpensNativelyOnWayland) {
    PrivateSessionBus bus("");
    ASSERT_TRUE(bus.ok());
    auto env_panel = env();
    env_panel["GTK_THEME"] = "Adwaita";
    env_panel["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    Child panel(quindle_program(), {"--config"}, env_panel);
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string tree = compositor->sway_query("get_tree");
            return !panel.running() || (tree.find("\"name\": \"Quindle settings\"") != std::string::npos &&
                                        tree.find("\"shell\": \"xdg_shell\"") != std::string::npos);
        },
        kEventBudget, 50ms))
        << panel.err();
    ASSERT_TRUE(panel.running()) << panel.err();
    const std::string tree = compositor->sway_query("get_tree");
    EXPECT_NE(tree.find("\"app_id\": \"quindle-settings\""), std::string::npos) << tree;
    panel.signal_and_wait(SIGTERM, kEventBudget);
    EXPECT_TRUE(panel.exited());
    EXPECT_EQ(panel.status(), 0) << panel.err();

    // --x11 keeps X11, and there is none here: one line, status 1.
    const Ran x11 = run_to_end(quindle_program(), {"--config", "--x11"}, env(), kEventBudget);
    EXPECT_EQ(x11.status, 1);
    EXPECT_NE(x11.err.find("$DISPLAY"), std::string::npos) << x11.err;
    EXPECT_EQ(std::count(x11.err.begin(), x11.err.end(), '\n'), 1) << x11.err;
}

TEST(IdleNoDisplay, SettingsPanelWithNeitherDisplayIsOneLineAndStatusOne) {
    const Ran r = run_to_end(quindle_program(), {"--config"},
                             {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}}, kEventBudget);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no X display: $DISPLAY is not set"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(IdleWeston, ACompositorWithoutIdleProtocolIsOneLineAndStatusOne) {
    if (!HeadlessCompositor::installed(CompositorKind::Weston)) GTEST_SKIP() << "weston is not installed";
    HeadlessCompositor weston(CompositorKind::Weston);
    ASSERT_TRUE(weston.ok()) << weston.log();
    auto env = weston.client_env();
    env["DBUS_SESSION_BUS_ADDRESS"] = "";
    const Ran r = run_to_end(quindle_program(), {"--idle", "--timeout", "1"}, env, kEventBudget);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("offers no idle notification (neither ext_idle_notifier_v1 nor org_kde_kwin_idle)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
