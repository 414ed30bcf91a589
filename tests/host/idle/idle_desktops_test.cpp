// quindle --idle on the GNOME and KDE compositors: on mutter
// (org.gnome.Mutter.IdleMonitor) the show starts after the delay and not
// before, covers the output, input ends it and it starts again, and
// gnome-session's idle inhibit holds it off until released; on KWin
// (ext_idle_notifier_v1, fake input) it starts after the delay, input ends
// it, an idle inhibitor on a visible window holds it off, and so does a
// player's org.freedesktop.ScreenSaver inhibit held through PowerDevil; on
// gnome-shell it starts after the delay and covers both monitors.
#include <gtest/gtest.h>

#include "compositor.h"
#include "child.h"
#include "idle_support.h"
#include "picture.h"
#include "picture_files.h"
#include "session_bus.h"
#include "temp_folder.h"
#include "wait.h"

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDelaySeconds = 2;
// KWin times idleness with Qt's coarse timers, which may fire up to 5 %
// of their interval early.
constexpr auto kKWinEarly = std::chrono::milliseconds(kDelaySeconds * 1000 / 20);
constexpr auto kHeldFor = 3s;
constexpr int kWidth = 640, kHeight = 480;
// KDE's power manager and the UPower daemon it needs on the system bus.
constexpr const char* kPowerDevil = "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil";
constexpr const char* kUPowerDaemon = "/usr/libexec/upowerd";

class IdleDesktop : public IdleWatcherTest {
protected:
    IdleDesktop() : IdleWatcherTest(kDelaySeconds) {}
    // Starts `kind` (skipping where it is not installed) with its input held.
    void start(CompositorKind kind, CompositorSetup setup = CompositorSetup{kWidth, kHeight}) {
        if (!HeadlessCompositor::installed(kind))
            GTEST_SKIP() << HeadlessCompositor::name(kind) << " is not installed";
        compositor = std::make_unique<HeadlessCompositor>(kind, setup);
        ASSERT_TRUE(compositor->ok()) << compositor->log();
        ASSERT_TRUE(compositor->hold_input()) << compositor->log();
        ASSERT_FALSE(config.path().empty());
    }

    // A client's environment in this desktop's session, on its session bus.
    std::map<std::string, std::string> env() const override {
        auto e = compositor->client_env();
        e["XDG_CONFIG_HOME"] = config.path();
        e["DBUS_SESSION_BUS_ADDRESS"] = compositor->session_bus();
        return e;
    }
    // Types a key (so that the desktop's idle time starts now) and starts
    // the watcher; the moment before the key.
    Clock::time_point start_watcher(int seconds = kDelaySeconds) {
        const auto now = Clock::now();
        EXPECT_TRUE(compositor->input_key("a"));
        IdleWatcherTest::start_watcher(seconds);
        return now;
    }
    // Whether `output` shows the cube with nothing else on it, while the
    // show `pid` runs; the last shot in *shot.
    bool covers(const std::string& output, pid_t pid, Image* shot) {
        size_t open = 0;
        const bool ok = wait_until(
            [&] {
                if (!process_alive(pid)) return true;
                *shot = compositor->screenshot(output);
                if (shot->width == 0) return false;
                const Census c = census(*shot);
                open = uncovered(*shot, c);
                return shows_cube(c) && open == 0;
            },
            kEventBudget, 100ms);
        return ok && process_alive(pid);
    }
    // The first show comes after the delay, covers `output`, a key ends it
    // and the next comes a delay after the key.
    void show_key_and_again(const std::string& output) {
        const auto started = start_watcher();
        const pid_t first = wait_for_show();
        ASSERT_GT(first, 0) << watcher->err();
        EXPECT_GE(Clock::now() - started, std::chrono::seconds(kDelaySeconds) - early()) << "the show came early";
        Image shot;
        EXPECT_TRUE(covers(output, first, &shot))
            << "the show does not cover " << output << ": " << keep_shot(shot, "idle_cover") << " " << watcher->err();

        const auto typed = Clock::now();
        ASSERT_TRUE(compositor->input_key("a"));
        ASSERT_TRUE(wait_until([&] { return !process_alive(first); }, kEventBudget)) << "a key did not end the show";
        EXPECT_TRUE(watcher->running()) << watcher->err();
        const pid_t second = wait_for_show();
        ASSERT_GT(second, 0) << watcher->err();
        EXPECT_NE(second, first);
        EXPECT_GE(Clock::now() - typed, std::chrono::seconds(kDelaySeconds) - early())
            << "the second show came before the delay after the key";
    }
    // `holder` (already holding its inhibit) keeps the show off for a
    // while; once SIGUSR1 makes it let go (it prints "released") the show
    // comes.
    void held_off_until_released(Child& holder) {
        start_watcher(1);
        const auto held_until = Clock::now() + kHeldFor;
        while (Clock::now() < held_until) {
            ASSERT_EQ(show_of(watcher->pid()), -1) << "a show started while idleness was inhibited";
            ASSERT_TRUE(watcher->running()) << watcher->err();
            std::this_thread::sleep_for(20ms);
        }
        kill(holder.pid(), SIGUSR1);
        ASSERT_TRUE(wait_until([&] { return holder.out().find("released") != std::string::npos; }, kEventBudget))
            << holder.err();
        EXPECT_GT(wait_for_show(), 0) << "no show once the inhibit was released: " << watcher->err();
    }

    // How much earlier than the delay the compositor may report idleness.
    std::chrono::milliseconds early() const {
        return kClockSlack + (compositor->kind() == CompositorKind::KWin ? kKWinEarly : 0ms);
    }

    std::unique_ptr<HeadlessCompositor> compositor;
    TempFolder config{"quindle-idle-config"};
};

TEST_F(IdleDesktop, MutterShowStartsAfterTheDelayCoversItsOutputEndsOnAKeyAndStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::Mutter));
    if (IsSkipped()) return;
    show_key_and_again("Meta-0");
}

TEST_F(IdleDesktop, MutterHeldOffByGnomeSessionsIdleInhibitUntilReleased) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::Mutter));
    if (IsSkipped()) return;
    Child session(QUINDLE_SESSION_MANAGER_STANDIN, {}, env());
    ASSERT_TRUE(wait_until([&] { return session.out().find("ready") != std::string::npos || !session.running(); },
                           kEventBudget));
    ASSERT_TRUE(session.running()) << session.err();
    held_off_until_released(session);
}

TEST_F(IdleDesktop, KWinShowStartsAfterTheDelayCoversItsOutputEndsOnAKeyAndStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin));
    if (IsSkipped()) return;
    show_key_and_again("");
}

TEST_F(IdleDesktop, KWinHeldOffByAnIdleInhibitorOnAVisibleWindowUntilReleased) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin));
    if (IsSkipped()) return;
    Child player(QUINDLE_INHIBITING_WINDOW, {}, env());
    ASSERT_TRUE(wait_until([&] { return player.out().find("inhibiting") != std::string::npos || !player.running(); },
                           kEventBudget));
    ASSERT_TRUE(player.running()) << player.err();
    held_off_until_released(player);
}

// A video player that inhibits through org.freedesktop.ScreenSaver on
// KDE: KWin's locker owns the name and hands the inhibit to PowerDevil
// (with upowerd on a system bus of the test's own), which KWin's idle
// notification does not heed; the watcher asks PowerDevil, so no show
// starts until the player lets go.
TEST_F(IdleDesktop, KWinHeldOffByAScreenSaverInhibitThroughPowerDevilUntilReleased) {
    for (const char* program : {kPowerDevil, kUPowerDaemon})
        if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin));
    if (IsSkipped()) return;
    PrivateSessionBus system_bus("");
    ASSERT_TRUE(system_bus.ok());
    auto e = env();
    e["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.address();
    // KDE's daemons are the desktop's, not the program under test: the
    // sanitizer run's preload is not theirs (under it PowerDevil does not
    // come up within the budget).
    auto daemon_env = e;
    daemon_env["LD_PRELOAD"] = "";
    // gdbus --session asks the bus DBUS_SESSION_BUS_ADDRESS names.
    auto on_system_bus = e;
    on_system_bus["DBUS_SESSION_BUS_ADDRESS"] = system_bus.address();
    Child upower(kUPowerDaemon, {}, daemon_env);
    ASSERT_TRUE(wait_until([&] { return bus_name_owned(on_system_bus, "org.freedesktop.UPower") || !upower.running(); },
                           kEventBudget))
        << upower.err();
    auto powerdevil_env = daemon_env;
    powerdevil_env["QT_QPA_PLATFORM"] = "wayland";
    powerdevil_env["KDE_FULL_SESSION"] = "true";
    Child powerdevil(kPowerDevil, {}, powerdevil_env);
    ASSERT_TRUE(wait_until(
        [&] {
            return (bus_name_owned(e, "org.kde.Solid.PowerManagement.PolicyAgent") &&
                    bus_name_owned(e, "org.freedesktop.ScreenSaver")) ||
                   !powerdevil.running();
        },
        kEventBudget))
        << powerdevil.err();
    ASSERT_TRUE(powerdevil.running()) << powerdevil.err();
    // PowerDevil's answer to HasInhibition(4), the screen's idleness.
    const auto ask_agent = [&] {
        return run_to_end("/usr/bin/gdbus",
                          {"call", "--session", "--dest", "org.kde.Solid.PowerManagement.PolicyAgent",
                           "--object-path", "/org/kde/Solid/PowerManagement/PolicyAgent", "--method",
                           "org.kde.Solid.PowerManagement.PolicyAgent.HasInhibition", "4"},
                          e, 30s);
    };
    // It takes its name before it answers; KWin's locker asks it on the
    // player's call.
    ASSERT_TRUE(wait_until([&] { return ask_agent().status == 0 || !powerdevil.running(); }, kEventBudget, 100ms))
        << powerdevil.err();
    auto player = start_standin(QUINDLE_INHIBIT_CALLER, {}, e, "inhibited");
    ASSERT_TRUE(player);
    // PowerDevil takes the inhibit some seconds after the call.
    const auto screen_inhibited = [&] {
        const Ran r = ask_agent();
        return r.status == 0 && r.out.find("true") != std::string::npos;
    };
    ASSERT_TRUE(wait_until(screen_inhibited, kEventBudget, 100ms)) << "PowerDevil never took the inhibit";
    start_watcher(1);
    EXPECT_TRUE(no_show_for(*watcher, kHeldFor)) << "a show started over PowerDevil's inhibit: " << watcher->err();
    player->signal_and_wait(SIGTERM, kEventBudget);
    ASSERT_NE(player->out().find("released"), std::string::npos) << player->err();
    EXPECT_GT(wait_for_show(), 0) << "no show once the inhibit ended: " << watcher->err();
}

// KWin's own locker locks the session while the show runs: the show ends
// (KWin tells of the lock by its org.freedesktop.ScreenSaver's
// ActiveChanged), and none starts while the session stays locked.
TEST_F(IdleDesktop, KWinsLockEndsTheShowAndHoldsOffTheNext) {
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::KWin));
    if (IsSkipped()) return;
    Child monitor("/usr/bin/dbus-monitor",
                  {"--session", "type='signal',interface='org.freedesktop.ScreenSaver',member='ActiveChanged'"}, env());
    ASSERT_TRUE(wait_until([&] { return monitor.out().find("NameAcquired") != std::string::npos; }, kEventBudget))
        << monitor.err();
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    Image shot;
    ASSERT_TRUE(covers("", show, &shot)) << keep_shot(shot, "idle_kwin_lock") << " " << watcher->err();
    const Ran lock = run_to_end("/usr/bin/gdbus",
                                {"call", "--session", "--dest", "org.freedesktop.ScreenSaver", "--object-path",
                                 "/ScreenSaver", "--method", "org.freedesktop.ScreenSaver.Lock"},
                                env(), 30s);
    ASSERT_EQ(lock.status, 0) << lock.err;
    Clock::time_point locked{};
    ASSERT_TRUE(wait_until(
        [&] {
            if (locked == Clock::time_point{} && monitor.out().find("boolean true") != std::string::npos)
                locked = Clock::now();
            return !process_alive(show);
        },
        kEventBudget, 1ms))
        << "KWin's lock did not end the show: " << monitor.out();
    if (locked != Clock::time_point{})
        std::printf("KWin: from ActiveChanged(true) seen to the show's end at most %lld ms\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - locked).count()));
    EXPECT_NE(monitor.out().find("boolean true"), std::string::npos) << monitor.out();
    EXPECT_TRUE(no_show_for(*watcher, kHeldFor)) << "a show started under KWin's lock: " << watcher->err();
}

TEST_F(IdleDesktop, GnomeShellShowStartsAfterTheDelayAndCoversBothMonitors) {
    CompositorSetup setup{kWidth, kHeight};
    setup.second_output = true;
    ASSERT_NO_FATAL_FAILURE(start(CompositorKind::GnomeShell, setup));
    if (IsSkipped()) return;
    const auto started = start_watcher();
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(kDelaySeconds) - early()) << "the show came early";
    for (const std::string monitor : {"Meta-0", "Meta-1"}) {
        Image shot;
        EXPECT_TRUE(covers(monitor, show, &shot))
            << "the show does not cover " << monitor << ": " << keep_shot(shot, "idle_" + monitor) << " "
            << watcher->err();
    }
}

}  // namespace
