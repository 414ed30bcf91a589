// quindle --idle on a private Xvfb (MIT-SCREEN-SAVER): the show starts
// after the delay and not before, covers the screen, ends on input and
// starts again; inhibitors (XScreenSaverSuspend, org.freedesktop.ScreenSaver
// callers) hold it off; the service refuses Lock and takes
// SimulateUserActivity as input; another saver, a lost server, the ending
// signals and a lock that cannot be had end the watcher as they should.
#include <gtest/gtest.h>

#include "idle_support.h"
#include "session.h"
#include "session_bus.h"
#include "temp_folder.h"
#include "watcher_lock_probe.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The X server's settings as the user reads them (x11-xserver-utils).
constexpr const char* kXset = "/usr/bin/xset";
// A locker that rides the server's own saver, and the locker it runs.
constexpr const char* kXssLock = "/usr/bin/xss-lock";
constexpr const char* kI3lock = "/usr/bin/i3lock";
// A locker that rides the server's own saver for LightDM.
constexpr const char* kLightLocker = "/usr/bin/light-locker";
// The session bus's own monitor (dbus-daemon's package).
constexpr const char* kDbusMonitor = "/usr/bin/dbus-monitor";
// GLib's D-Bus tool (libglib2.0-bin).
constexpr const char* kGdbus = "/usr/bin/gdbus";
// A test's delays: short, so that the cases stay quick.
constexpr int kDelaySeconds = 2;

// A private X server with a session bus and a runtime folder, and the
// watcher run on them.
class IdleX11 : public IdleWatcherTest {
protected:
    IdleX11() : IdleWatcherTest(kDelaySeconds) {}
    void SetUp() override {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(bus.ok());
        ASSERT_FALSE(runtime_dir.empty());
    }

    // The environment of a client of this session, whose autostart
    // folders are the test's own (the machine's may start a locker).
    std::map<std::string, std::string> env() const override {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                {"XDG_RUNTIME_DIR", runtime_dir},
                {"XDG_CONFIG_HOME", runtime_dir + "/config"},
                {"XDG_CONFIG_DIRS", runtime_dir + "/xdg"}};
    }
    // A client on this session's X server.
    std::unique_ptr<Child> run_client(const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& e) override {
        return session.run(args, e);
    }
    // Moves the pointer through XTest, as a user would (the server counts
    // idleness from it); returns when the server has it.
    Clock::time_point user_input() {
        const Clock::time_point at = Clock::now();
        static int x = 0;
        x = (x + 37) % 500;
        XTestFakeMotionEvent(session.display(), -1, 100 + x, 100 + x, CurrentTime);
        XSync(session.display(), False);
        return at;
    }
    // What `xset q` says of the server (its saver settings among them).
    std::string xset_q() {
        const Ran r = run_to_end(kXset, {"q"}, {{"DISPLAY", session.display_name()}}, 30s);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Whether a client of its own may take the server's external-saver
    // slot now (and gives it back), as xss-lock and light-locker do.
    bool can_take_saver_slot() {
        Display* other = XOpenDisplay(session.display_name().c_str());
        if (!other) return false;
        static int error = 0;
        error = 0;
        XSync(other, False);
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
            error = e->error_code;
            return 0;
        });
        XSetWindowAttributes attributes{};
        XScreenSaverSetAttributes(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                                  &attributes);
        XSync(other, False);
        const bool taken = error == 0;
        XScreenSaverUnsetAttributes(other, DefaultRootWindow(other));
        XSync(other, False);
        XSetErrorHandler(previous);
        XCloseDisplay(other);
        return taken;
    }
    // Whether some client holds the server's external-saver slot.
    bool saver_slot_taken() {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        const bool taken = XScreenSaverQueryInfo(session.display(), DefaultRootWindow(session.display()), info) &&
                           info->kind == ScreenSaverExternal;
        XFree(info);
        return taken;
    }
    // Presses and lets go a key through XTest, as a user would.
    void user_key() {
        Display* d = session.display();
        const KeyCode key = XKeysymToKeycode(d, XK_space);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        XSync(d, False);
    }
    // How many pixels of the screen show `rgb` (a window of that colour
    // the show has to cover).
    long pixels_of(unsigned long rgb) {
        const Image shot = session.shot();
        long count = 0;
        for (const auto& p : shot.pixels)
            count += p.r == ((rgb >> 16) & 0xff) && p.g == ((rgb >> 8) & 0xff) && p.b == (rgb & 0xff);
        return shot.pixels.empty() ? -1 : count;
    }
    // Whether org.freedesktop.ScreenSaver has an owner on the bus.
    bool service_owned() {
        const Ran r = run_to_end(kGdbus,
                                 {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                  "org.freedesktop.ScreenSaver"},
                                 env(), 30s);
        return r.status == 0 && r.out.find("true") != std::string::npos;
    }
    // Calls org.freedesktop.ScreenSaver.`method` with gdbus.
    Ran call_service(const std::string& method) {
        return run_to_end(kGdbus,
                          {"call", "--session", "--dest", "org.freedesktop.ScreenSaver", "--object-path",
                           "/org/freedesktop/ScreenSaver", "--method", "org.freedesktop.ScreenSaver." + method},
                          env(), 30s);
    }
    // Starts the inhibiting stand-in with `args` and waits until it says
    // `word`; null when it did not.
    std::unique_ptr<Child> start_caller(const std::vector<std::string>& args, const std::string& word) {
        return start_caller_program(QUINDLE_INHIBIT_CALLER, word, args);
    }
    // The same for the stand-in `program`.
    std::unique_ptr<Child> start_caller_program(const std::string& program, const std::string& word,
                                                const std::vector<std::string>& args = {}) {
        auto caller = std::make_unique<Child>(program, args, env());
        if (!wait_until([&] { return caller->out().find(word) != std::string::npos || !caller->running(); },
                        kEventBudget) ||
            caller->out().find(word) == std::string::npos) {
            ADD_FAILURE() << "the stand-in did not say " << word << ": " << caller->err();
            return nullptr;
        }
        return caller;
    }

    Session session;
    PrivateSessionBus bus{session.display_name()};
    TempFolder runtime{"quindle-idle-runtime"};
    const std::string runtime_dir = runtime.path();
};

TEST_F(IdleX11, ShowStartsAfterTheDelayCoversTheScreenEndsOnInputAndStartsAgain) {
    // A window of the user's, which the show must cover whole.
    constexpr unsigned long kGreen = 0x00ff00;
    Display* d = session.display();
    session.make_window(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)), kGreen);
    ASSERT_TRUE(wait_until([&] { return pixels_of(kGreen) > 0; }, kEventBudget));
    const auto quiet_since = user_input();
    start_watcher();
    const pid_t first = wait_for_show();
    ASSERT_GT(first, 0) << watcher->err();
    EXPECT_GE(Clock::now() - quiet_since, std::chrono::seconds(kDelaySeconds) - kClockSlack)
        << "the show started before the delay";
    EXPECT_TRUE(wait_for_cube(session, 0, "idle_x11_first_show"));
    EXPECT_TRUE(wait_until([&] { return pixels_of(kGreen) == 0; }, kEventBudget)) << "the show left the window seen";

    const auto input = user_input();
    ASSERT_TRUE(wait_until([&] { return !process_alive(first); }, kEventBudget)) << "input did not end the show";
    EXPECT_TRUE(watcher->running()) << "the watcher ended with the show: " << watcher->err();

    const pid_t second = wait_for_show();
    ASSERT_GT(second, 0) << "no second show: " << watcher->err();
    EXPECT_NE(second, first);
    EXPECT_GE(Clock::now() - input, std::chrono::seconds(kDelaySeconds) - kClockSlack)
        << "the second show started before the delay after the input";
}

// What holds idleness off, and how it is let go: another client's
// XScreenSaverSuspend (released, or ended with the client), its
// XResetScreenSaver calls (a video player's heartbeat, stopped), or an
// org.freedesktop.ScreenSaver caller's inhibit.
struct HoldCase {
    const char* name;
    enum { Suspend, SuspenderLeaves, ResetHeartbeat, InhibitUnInhibit, InhibitAndDie } how;
};
class IdleX11Holds : public IdleX11, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(IdleX11Holds, NoShowWhileHeldAndAShowOnceLetGo) {
    const HoldCase c = GetParam();
    const bool suspends = c.how == HoldCase::Suspend || c.how == HoldCase::SuspenderLeaves;
    const bool beats = c.how == HoldCase::ResetHeartbeat;
    std::unique_ptr<Child> caller;
    Display* suspender = nullptr;
    start_watcher(1);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget))
        << "the watcher never took org.freedesktop.ScreenSaver: " << watcher->err();
    if (suspends) {
        suspender = XOpenDisplay(session.display_name().c_str());
        ASSERT_NE(suspender, nullptr);
        XScreenSaverSuspend(suspender, True);
        XSync(suspender, False);
    } else if (!beats) {
        caller = start_caller({}, "inhibited");
        ASSERT_TRUE(caller);
    }
    // Three times the delay without input: held, no show may start.
    user_input();
    const auto held_until = Clock::now() + 3s;
    auto beat = Clock::now();
    while (Clock::now() < held_until) {
        ASSERT_EQ(show_of(watcher->pid()), -1) << c.name << ": a show started while idleness was inhibited";
        ASSERT_TRUE(watcher->running()) << watcher->err();
        if (beats && Clock::now() - beat > 250ms) {
            XResetScreenSaver(session.display());
            XSync(session.display(), False);
            beat = Clock::now();
        }
        std::this_thread::sleep_for(20ms);
    }
    switch (c.how) {
        case HoldCase::ResetHeartbeat: break;
        case HoldCase::Suspend:
            XScreenSaverSuspend(suspender, False);
            XCloseDisplay(suspender);
            break;
        case HoldCase::SuspenderLeaves: XCloseDisplay(suspender); break;
        case HoldCase::InhibitUnInhibit:
            caller->signal_and_wait(SIGTERM, kEventBudget);
            EXPECT_NE(caller->out().find("released"), std::string::npos) << caller->err();
            break;
        case HoldCase::InhibitAndDie: caller->signal_and_wait(SIGKILL, kEventBudget); break;
    }
    // A heartbeat ends with its last beat.
    const auto let_go = beats ? beat : Clock::now();
    EXPECT_GT(wait_for_show(), 0) << c.name << ": no show after the inhibit ended: " << watcher->err();
    EXPECT_GE(Clock::now() - let_go, 1s - kClockSlack) << c.name << ": the delay did not count from the end";
}

INSTANTIATE_TEST_SUITE_P(Inhibitors, IdleX11Holds,
                         ::testing::Values(HoldCase{"Suspend", HoldCase::Suspend},
                                           HoldCase{"SuspenderLeaves", HoldCase::SuspenderLeaves},
                                           HoldCase{"ResetHeartbeat", HoldCase::ResetHeartbeat},
                                           HoldCase{"UnInhibit", HoldCase::InhibitUnInhibit},
                                           HoldCase{"CallerDies", HoldCase::InhibitAndDie}),
                         [](const ::testing::TestParamInfo<HoldCase>& item) { return std::string(item.param.name); });

// The server's saver settings are the user's: the watcher changes none of
// them while it waits, while its show runs, nor by being killed, and it
// leaves the external-saver slot to others.  The show holds no grab a
// locker would need, yet a key ends it.
TEST_F(IdleX11, TheServersSaverSettingsAndSlotStayTheUsers) {
    XSetScreenSaver(session.display(), 1234, 77, DontPreferBlanking, DontAllowExposures);
    XSync(session.display(), False);
    const std::string before = xset_q();
    ASSERT_NE(before.find("1234"), std::string::npos) << before;
    start_watcher(1);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    EXPECT_EQ(xset_q(), before) << "the waiting watcher changed the server's settings";
    EXPECT_TRUE(can_take_saver_slot()) << "the watcher holds the external-saver slot";

    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    ASSERT_TRUE(wait_for_cube(session, 0, "idle_x11_settings_show"));
    EXPECT_EQ(xset_q(), before) << "the showing watcher changed the server's settings";
    EXPECT_TRUE(can_take_saver_slot()) << "the showing watcher holds the external-saver slot";
    EXPECT_TRUE(session.can_grab()) << "the show holds a grab a screen locker would need";
    user_key();
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget)) << "a key did not end the show";

    watcher->signal_and_wait(SIGKILL, kEventBudget);
    ASSERT_FALSE(watcher->running());
    EXPECT_EQ(xset_q(), before) << "the killed watcher left the server's settings changed";
}

// Delays beyond the 16 bits of the server's own saver timeout.
class IdleX11LongDelays : public IdleX11, public ::testing::WithParamInterface<int> {};

TEST_P(IdleX11LongDelays, AreAcceptedAndChangeNothing) {
    const std::string before = xset_q();
    start_watcher(GetParam());
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    // A round trip through the watcher's main loop, which has read
    // whatever the server answered it by then.
    const Ran active = call_service("GetActive");
    EXPECT_EQ(active.status, 0) << active.err;
    EXPECT_TRUE(watcher->running()) << watcher->err();
    EXPECT_EQ(watcher->err(), "");
    EXPECT_EQ(xset_q(), before);
    EXPECT_EQ(show_of(watcher->pid()), -1);
}

INSTANTIATE_TEST_SUITE_P(Delays, IdleX11LongDelays, ::testing::Values(32768, 40000, 65536, 86400));

// The server's own saver is on (a locker's time) when the watcher starts:
// no show until input turns it off, then one after the delay.
TEST_F(IdleX11, NoShowWhileTheServersSaverIsOn) {
    XForceScreenSaver(session.display(), ScreenSaverActive);
    XSync(session.display(), False);
    start_watcher(1);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    const auto held_until = Clock::now() + 3s;
    while (Clock::now() < held_until) {
        ASSERT_EQ(show_of(watcher->pid()), -1) << "a show started while the server's saver was on";
        std::this_thread::sleep_for(20ms);
    }
    const auto input = user_input();
    EXPECT_GT(wait_for_show(), 0) << "no show after the saver went off: " << watcher->err();
    EXPECT_GE(Clock::now() - input, 1s - kClockSlack);
}

// The lockers that ride the server's own saver beside the watcher, started
// before or after it: xss-lock, which runs i3lock when the saver starts,
// and light-locker, which grabs keyboard and pointer a few seconds after
// the saver starts (then asks LightDM for its greeter, which is not here).
// light-locker wants org.freedesktop.ScreenSaver for itself and ends where
// another process owns it; started after the watcher it comes from the
// session's autostart entry, for which the watcher leaves it the name.
// Each locks at the server's saver time, the user's, not at the watcher's
// delay; the show makes way when the saver starts, the locker's grab
// succeeds, and no show starts while the lock is on.
struct LockerCase {
    const char* name;
    bool light_locker;
    bool watcher_first;
};
class IdleX11Lockers : public IdleX11, public ::testing::WithParamInterface<LockerCase> {};

TEST_P(IdleX11Lockers, LockAtTheirOwnTimeAndTheShowMakesWay) {
    const LockerCase c = GetParam();
    // The user's saver time, well after the watcher's delay of 1 s.
    constexpr int kSaverSeconds = 5;
    XSetScreenSaver(session.display(), kSaverSeconds, 0, PreferBlanking, AllowExposures);
    XSync(session.display(), False);
    PrivateSessionBus system_bus{session.display_name()};
    ASSERT_TRUE(system_bus.ok());
    auto locker_env = env();
    locker_env["DISPLAY"] = session.display_name();
    locker_env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.address();
    // light-locker's session as LightDM would name it, and its settings'
    // defaults.
    locker_env["XDG_SESSION_ID"] = "c1";
    locker_env["XDG_SESSION_PATH"] = "/org/freedesktop/DisplayManager/Session0";
    locker_env["GSETTINGS_BACKEND"] = "memory";
    Child logind(QUINDLE_LOGIND_STANDIN, {}, locker_env);
    ASSERT_TRUE(wait_until([&] { return logind.out().find("ready") != std::string::npos || !logind.running(); },
                           kEventBudget))
        << logind.err();
    std::unique_ptr<Child> locker;
    const auto start_locker = [&] {
        if (c.light_locker)
            locker = std::make_unique<Child>(kLightLocker, std::vector<std::string>{"--debug"}, locker_env);
        else
            locker = std::make_unique<Child>(kXssLock, std::vector<std::string>{"--ignore-sleep", "--", kI3lock, "-n"},
                                             locker_env);
        // xss-lock takes the external-saver slot; light-locker says when
        // it listens to the saver.
        ASSERT_TRUE(wait_until(
            [&] {
                return (c.light_locker ? locker->err().find("ScreenSaver Registered") != std::string::npos
                                       : saver_slot_taken()) ||
                       !locker->running();
            },
            kEventBudget))
            << locker->err();
        ASSERT_TRUE(locker->running()) << locker->err();
    };
    // Where light-locker comes after the watcher, the session's autostart
    // entry starts it, and the watcher has decided about the name once it
    // asks who owns it to follow the owner's lock.
    const bool from_autostart = c.light_locker && c.watcher_first;
    std::unique_ptr<Child> monitor;
    if (from_autostart) {
        std::filesystem::create_directories(runtime_dir + "/config/autostart");
        std::ofstream(runtime_dir + "/config/autostart/light-locker.desktop")
            << "[Desktop Entry]\nType=Application\nName=Screen Locker\nExec=light-locker\nNotShowIn=GNOME;\n";
        monitor = std::make_unique<Child>(
            kDbusMonitor,
            std::vector<std::string>{"--session", "type='method_call',interface='org.freedesktop.DBus',member='"
                                                  "GetNameOwner',arg0='org.freedesktop.ScreenSaver'"},
            env());
        ASSERT_TRUE(wait_until([&] { return monitor->out().find("NameAcquired") != std::string::npos; },
                               kEventBudget))
            << monitor->err();
    }
    const auto start_watching = [&] {
        start_watcher(1);
        ASSERT_TRUE(wait_until(
            [&] {
                return (from_autostart ? monitor->out().find("org.freedesktop.ScreenSaver") != std::string::npos
                                       : service_owned()) ||
                       !watcher->running();
            },
            kEventBudget))
            << watcher->err();
        ASSERT_TRUE(watcher->running()) << watcher->err();
    };
    if (c.watcher_first) {
        ASSERT_NO_FATAL_FAILURE(start_watching());
        ASSERT_NO_FATAL_FAILURE(start_locker());
        if (c.light_locker) {
            EXPECT_TRUE(service_owned()) << "light-locker did not take the name";
            EXPECT_EQ(watcher->err(), "");
        }
    } else {
        ASSERT_NO_FATAL_FAILURE(start_locker());
        ASSERT_NO_FATAL_FAILURE(start_watching());
    }

    const auto quiet_since = user_input();
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    // The show makes way when the server's saver starts, not before.
    ASSERT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget)) << "the show stayed under the saver";
    EXPECT_GE(Clock::now() - quiet_since, std::chrono::seconds(kSaverSeconds) - kClockSlack)
        << "the show ended before the server's saver time";
    // Locked: the locker (xss-lock's i3lock) holds keyboard and pointer.
    pid_t i3lock = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            if (!locker->running()) return true;
            if (!c.light_locker) {
                const auto children = children_of(locker->pid());
                i3lock = children.empty() ? -1 : children.front();
                if (i3lock < 0) return false;
            }
            return !session.can_grab();
        },
        kEventBudget, 100ms))
        << c.name << " never locked: " << locker->err();
    ASSERT_TRUE(locker->running()) << locker->err();
    EXPECT_GE(Clock::now() - quiet_since, std::chrono::seconds(kSaverSeconds) - kClockSlack)
        << "the lock came before the server's saver time";
    // Three times the watcher's delay under the lock: no show.
    const auto held_until = Clock::now() + 3s;
    while (Clock::now() < held_until) {
        ASSERT_EQ(show_of(watcher->pid()), -1) << "a show started under the lock";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(session.can_grab()) << c.name << " let go of its grab";
    EXPECT_TRUE(watcher->running()) << watcher->err();
    EXPECT_TRUE(locker->running()) << locker->err();
    if (i3lock > 0) kill(i3lock, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Lockers, IdleX11Lockers,
                         ::testing::Values(LockerCase{"XssLockAfterTheWatcher", false, true},
                                           LockerCase{"XssLockBeforeTheWatcher", false, false},
                                           LockerCase{"LightLockerBeforeTheWatcher", true, false},
                                           LockerCase{"LightLockerAfterTheWatcher", true, true}),
                         [](const ::testing::TestParamInfo<LockerCase>& item) { return std::string(item.param.name); });

// The autostart entries the watcher leaves org.freedesktop.ScreenSaver to
// light-locker for, and those it does not: an entry that would not run
// here (hidden, switched off, not for this desktop, its TryExec missing,
// shadowed by the user's hidden copy, another program) leaves the name to
// the watcher at once; an enabled one keeps it from the watcher for 30 s,
// and where light-locker never comes the watcher says so and takes it.
struct AutostartCase {
    const char* name;
    const char* folder;   // "config" (the user's) or "xdg" (the system's)
    const char* entry;    // the entry's keys after [Desktop Entry]
    const char* shadow;   // the user's entry of the same name, or null
    bool waits;           // whether the entry keeps the name from the watcher
};
void PrintTo(const AutostartCase& c, std::ostream* os) { *os << c.name; }
class IdleX11Autostart : public IdleX11, public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(IdleX11Autostart, AnEnabledLightLockerEntryHoldsTheNameForItsTime) {
    const AutostartCase c = GetParam();
    constexpr auto kLockerWait = 30s;
    const auto write = [&](const std::string& folder, const std::string& keys) {
        std::filesystem::create_directories(runtime_dir + "/" + folder + "/autostart");
        std::ofstream(runtime_dir + "/" + folder + "/autostart/light-locker.desktop")
            << "[Desktop Entry]\nType=Application\nName=Screen Locker\n" << keys;
    };
    write(c.folder, c.entry);
    if (c.shadow) write("config", c.shadow);
    auto e = env();
    e["XDG_CURRENT_DESKTOP"] = "Test:X";
    const auto started = Clock::now();
    watcher = session.run({"--idle", "--timeout", "3600"}, e);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kLockerWait + kEventBudget))
        << c.name << ": " << watcher->err();
    ASSERT_TRUE(watcher->running()) << watcher->err();
    const auto took = Clock::now() - started;
    if (c.waits) {
        EXPECT_GE(took, kLockerWait - kClockSlack) << c.name << ": the watcher did not wait for light-locker";
        const std::string says = "light-locker's autostart entry \"" + runtime_dir + "/" + c.folder +
                                 "/autostart/light-locker.desktop\" did not take org.freedesktop.ScreenSaver within "
                                 "30 s: quindle --idle takes it for video players' inhibits\n";
        EXPECT_EQ(watcher->err(), "quindle: " + says);
        // The name is the watcher's: it answers for it.
        const Ran active = call_service("GetActive");
        EXPECT_EQ(active.status, 0) << active.err;
    } else {
        EXPECT_LT(took, kLockerWait) << c.name << ": the watcher waited for an entry that does not run";
        EXPECT_EQ(watcher->err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, IdleX11Autostart,
    ::testing::Values(
        AutostartCase{"Hidden", "xdg", "Exec=light-locker\nHidden=true\n", nullptr, false},
        AutostartCase{"SwitchedOff", "config", "Exec=light-locker\nX-GNOME-Autostart-enabled=false\n", nullptr, false},
        AutostartCase{"NotShownHere", "xdg", "Exec=light-locker\nNotShowIn=GNOME;X;\n", nullptr, false},
        AutostartCase{"OnlyShownElsewhere", "xdg", "Exec=light-locker\nOnlyShowIn=XFCE;\n", nullptr, false},
        AutostartCase{"TryExecMissing", "xdg", "Exec=light-locker\nTryExec=/nonexistent/light-locker\n", nullptr,
                      false},
        AutostartCase{"HiddenByTheUsersCopy", "xdg", "Exec=light-locker\n", "Exec=light-locker\nHidden=true\n",
                      false},
        AutostartCase{"AnotherProgram", "xdg", "Exec=xss-lock -- i3lock -n\n", nullptr, false},
        AutostartCase{"EnabledButLightLockerNeverComes", "xdg",
                      "Exec=/usr/bin/light-locker --lock-after-screensaver=10\nOnlyShowIn=XFCE;X;\n", nullptr,
                      true}),
    [](const ::testing::TestParamInfo<AutostartCase>& item) { return std::string(item.param.name); });

TEST_F(IdleX11, ServiceTellsActivityAndRefusesLock) {
    start_watcher();
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    Ran active = call_service("GetActive");
    EXPECT_EQ(active.status, 0) << active.err;
    EXPECT_NE(active.out.find("false"), std::string::npos) << active.out;

    // Lock, and the other calls a saver that is no locker cannot honour,
    // fail with an error saying so: never a success.
    for (const char* method : {"Lock", "GetActiveTime", "GetSessionIdleTime"}) {
        const Ran r = call_service(method);
        EXPECT_NE(r.status, 0) << method << " succeeded: " << r.out;
        EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.NotSupported"), std::string::npos) << method << ": " << r.err;
        EXPECT_NE(r.err.find("not a screen locker"), std::string::npos) << method << ": " << r.err;
    }

    ASSERT_GT(wait_for_show(), 0) << watcher->err();
    EXPECT_TRUE(wait_until(
        [&] {
            const Ran r = call_service("GetActive");
            return r.status == 0 && r.out.find("true") != std::string::npos;
        },
        kEventBudget))
        << "GetActive did not say true while the show ran";
}

// SimulateUserActivity is the user's activity: the running show ends, and
// the delay counts afresh from the call (the next show comes after it,
// not before; on X11 the server's saver, still on, is reset too).
TEST_F(IdleX11, SimulateUserActivityEndsTheShowAndCountsTheDelayAfresh) {
    start_watcher();
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    const pid_t first = wait_for_show();
    ASSERT_GT(first, 0) << watcher->err();
    const auto asked = Clock::now();
    const Ran r = call_service("SimulateUserActivity");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(wait_until([&] { return !process_alive(first); }, kEventBudget)) << "the show outlived the activity";
    EXPECT_TRUE(watcher->running()) << watcher->err();
    const Ran active = call_service("GetActive");
    EXPECT_NE(active.out.find("false"), std::string::npos) << active.out << active.err;

    const pid_t second = wait_for_show();
    ASSERT_GT(second, 0) << "no show after the activity: " << watcher->err();
    EXPECT_NE(second, first);
    EXPECT_GE(Clock::now() - asked, std::chrono::seconds(kDelaySeconds) - kClockSlack)
        << "the show came back before the delay after the activity";
}

TEST_F(IdleX11, WaitingWakesNoThreadAndMapsNoGL) {
    start_watcher(3600);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    // Settled: the bus has answered everything the watcher asked, and a
    // busy machine has run every thread that had something to do.
    long before = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            const long a = context_switches(watcher->pid());
            std::this_thread::sleep_for(250ms);
            before = context_switches(watcher->pid());
            return a >= 0 && a == before;
        },
        kEventBudget));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(context_switches(watcher->pid()), before) << "a thread of the waiting watcher woke";
    // Nor do input and X clients that come and go (each moves the pointer).
    for (int i = 0; i < 20; ++i) {
        Display* client = XOpenDisplay(session.display_name().c_str());
        ASSERT_NE(client, nullptr);
        XTestFakeMotionEvent(client, -1, 10 + i, 10 + i, CurrentTime);
        XCloseDisplay(client);
    }
    XSync(session.display(), False);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(context_switches(watcher->pid()), before) << "input or clients coming and going woke the watcher";
    std::ifstream maps("/proc/" + std::to_string(watcher->pid()) + "/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    for (const char* library : {"libGL", "libEGL", "libOpenGL", "libGLX", "quindle.so"})
        EXPECT_EQ(text.find(library), std::string::npos) << "the waiting watcher maps " << library;
}

// One watcher a session: a second one says which runs and ends with 1.
TEST_F(IdleX11, ASecondWatcherRefusesToStart) {
    watcher = session.run({"--idle", "--timeout", "3600"}, env());
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    auto second = session.run({"--idle", "--timeout", "3600"}, env());
    ASSERT_TRUE(second->wait(kEventBudget));
    EXPECT_EQ(second->status(), 1);
    EXPECT_NE(second->err().find("another quindle --idle runs in this session (pid " +
                                 std::to_string(watcher->pid()) + ")"),
              std::string::npos)
        << second->err();
    EXPECT_TRUE(watcher->running());
    watcher->signal_and_wait(SIGTERM, kEventBudget);
}

// What stands at the lock's path, or what $XDG_RUNTIME_DIR is, where the
// watcher cannot have its lock.
struct LockCase {
    const char* name;
    // Makes the case in the runtime folder `runtime`; the value of
    // $XDG_RUNTIME_DIR for it ("": unset).
    std::string (*make)(const std::string& runtime);
    bool at_path;      // whether the line names the lock's path, and `says` why it is refused
    const char* says;  // what the line says
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
constexpr const char* kLockName = "/quindle-idle.lock";
class IdleX11Lock : public IdleX11, public ::testing::WithParamInterface<LockCase> {};

// Where the lock cannot be had, the watcher does not run beside another
// one in silence: one line naming the path and why, status 1, no service.
TEST_P(IdleX11Lock, NoLockIsOneLineAndStatusOne) {
    const LockCase c = GetParam();
    auto with_runtime = env();
    with_runtime["XDG_RUNTIME_DIR"] = c.make(runtime_dir);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    watcher = session.run({"--idle", "--timeout", "3600"}, with_runtime);
    ASSERT_TRUE(watcher->wait(kEventBudget)) << c.name << ": the watcher runs without its lock";
    EXPECT_EQ(watcher->status(), 1);
    const std::string err = watcher->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string says = c.at_path ? "cannot take the watcher's lock \"" + with_runtime["XDG_RUNTIME_DIR"] +
                                             kLockName + "\": " + c.says + "; quindle --idle does not start"
                                       : c.says;
    EXPECT_NE(err.find(says), std::string::npos) << err;
    EXPECT_FALSE(service_owned());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, IdleX11Lock,
    ::testing::Values(
        LockCase{"Link",
                 [](const std::string& runtime) {
                     std::ofstream(runtime + "/elsewhere") << "";
                     std::filesystem::create_symlink(runtime + "/elsewhere", runtime + kLockName);
                     return runtime;
                 },
                 true, "it is a symbolic link, not a regular file"},
        LockCase{"DanglingLink",
                 [](const std::string& runtime) {
                     std::filesystem::create_symlink(runtime + "/nothing-here", runtime + kLockName);
                     return runtime;
                 },
                 true, "it is a symbolic link, not a regular file"},
        LockCase{"Folder",
                 [](const std::string& runtime) {
                     std::filesystem::create_directory(runtime + kLockName);
                     return runtime;
                 },
                 true, "it is a folder, not a regular file"},
        LockCase{"Fifo",
                 [](const std::string& runtime) {
                     EXPECT_EQ(mkfifo((runtime + kLockName).c_str(), 0600), 0);
                     return runtime;
                 },
                 true, "it is a FIFO, not a regular file"},
        LockCase{"MissingFolder", [](const std::string& runtime) { return runtime + "/gone"; },
                 true, "No such file or directory"},
        LockCase{"Unset", [](const std::string&) { return std::string(); }, false,
                 "$XDG_RUNTIME_DIR is not set (expected the session's runtime folder, which holds the watcher's "
                 "lock): quindle --idle does not start"},
        LockCase{"Relative", [](const std::string&) { return std::string("run/user"); }, false,
                 "$XDG_RUNTIME_DIR is \"run/user\", not an absolute path (expected the session's runtime folder"}),
    [](const ::testing::TestParamInfo<LockCase>& item) { return std::string(item.param.name); });

// The lock file an earlier watcher left is this user's: the next takes it.
// Another user's file at that path is refused (as root, who may open it).
TEST_F(IdleX11, ALeftLockFileIsTakenAndAnotherUsersIsNot) {
    const std::string path = runtime_dir + kLockName;
    std::ofstream(path) << "";
    watcher = session.run({"--idle", "--timeout", "3600"}, env());
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    EXPECT_EQ(lock_holder(path), watcher->pid());
    watcher->signal_and_wait(SIGTERM, kEventBudget);
    EXPECT_EQ(lock_holder(path), 0);

    if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    watcher = session.run({"--idle", "--timeout", "3600"}, env());
    ASSERT_TRUE(watcher->wait(kEventBudget)) << "the watcher runs with another user's lock file";
    EXPECT_EQ(watcher->status(), 1);
    EXPECT_NE(watcher->err().find("cannot take the watcher's lock \"" + path + "\": it belongs to nobody, expected "
                                  "you or root"),
              std::string::npos)
        << watcher->err();
}

// ActiveChanged tells the session bus when the show starts and ends.
TEST_F(IdleX11, ActiveChangedFollowsTheShow) {
    start_watcher(1);
    ASSERT_TRUE(wait_until([&] { return service_owned() || !watcher->running(); }, kEventBudget)) << watcher->err();
    Child monitor(kDbusMonitor, {"--session", "type='signal',interface='org.freedesktop.ScreenSaver',member='ActiveChanged'"},
                  env());
    ASSERT_TRUE(wait_until([&] { return monitor.out().find("NameAcquired") != std::string::npos; }, kEventBudget))
        << monitor.err();
    user_input();
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    const auto said = [&](const char* value) {
        const std::string out = monitor.out();
        const auto at = out.find("member=ActiveChanged");
        return at != std::string::npos && out.find(std::string("boolean ") + value, at) != std::string::npos;
    };
    EXPECT_TRUE(wait_until([&] { return said("true"); }, kEventBudget)) << monitor.out();
    ASSERT_TRUE(wait_for_cube(session, 0, "idle_x11_active_show"));
    user_input();
    ASSERT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget));
    EXPECT_TRUE(wait_until([&] { return said("false"); }, kEventBudget)) << monitor.out();
}

TEST_F(IdleX11, AnotherScreenSaverIsLeftInCharge) {
    // XScreenSaver announces itself on the root window.
    const Atom version = XInternAtom(session.display(), "_SCREENSAVER_VERSION", False);
    const char text[] = "6.06";
    XChangeProperty(session.display(), DefaultRootWindow(session.display()), version, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
    XSync(session.display(), False);
    start_watcher();
    ASSERT_TRUE(watcher->wait(kEventBudget));
    EXPECT_EQ(watcher->status(), 1);
    EXPECT_NE(watcher->err().find("XScreenSaver runs on display"), std::string::npos) << watcher->err();
    const std::string err = watcher->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    XDeleteProperty(session.display(), DefaultRootWindow(session.display()), version);
    XSync(session.display(), False);

    // MATE's saver announces itself on the session bus.
    auto mate = start_caller({"--own", "org.mate.ScreenSaver"}, "owned");
    ASSERT_TRUE(mate);
    start_watcher();
    ASSERT_TRUE(watcher->wait(kEventBudget));
    EXPECT_EQ(watcher->status(), 1);
    EXPECT_NE(watcher->err().find("MATE's screen saver"), std::string::npos) << watcher->err();
    EXPECT_EQ(show_of(watcher->pid()), -1);
}

// How the watcher is ended while its show runs: by a signal (status 0) or
// by the X server's end (one line, status 1); the show goes with it.
struct EndCase {
    const char* name;
    int signal;  // 0: the X server is killed
};
class IdleX11Ends : public IdleX11, public ::testing::WithParamInterface<EndCase> {};

TEST_P(IdleX11Ends, WatcherAndShowEnd) {
    const EndCase c = GetParam();
    start_watcher(1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    if (c.signal) {
        watcher->signal_and_wait(c.signal, kEventBudget);
        ASSERT_FALSE(watcher->running()) << c.name;
        EXPECT_TRUE(watcher->exited());
        EXPECT_EQ(watcher->status(), 0) << watcher->err();
    } else {
        session.kill_server();
        ASSERT_TRUE(watcher->wait(kEventBudget));
        EXPECT_EQ(watcher->status(), 1);
        EXPECT_NE(watcher->err().find("lost the X server"), std::string::npos) << watcher->err();
    }
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget)) << c.name << ": the show outlived it";
}

INSTANTIATE_TEST_SUITE_P(Endings, IdleX11Ends,
                         ::testing::Values(EndCase{"SIGTERM", SIGTERM}, EndCase{"SIGINT", SIGINT},
                                           EndCase{"SIGHUP", SIGHUP}, EndCase{"LostServer", 0}),
                         [](const ::testing::TestParamInfo<EndCase>& item) { return std::string(item.param.name); });

// Where org.gnome.Mutter.IdleMonitor is on the bus, it is what the watcher
// asks, before the X server: the show starts when its watch fires and
// not before, and again after the next input and idle time; mutter's
// leaving the bus ends the watcher.
TEST_F(IdleX11, MuttersIdleMonitorComesFirst) {
    auto mutter = start_caller_program(QUINDLE_IDLE_MONITOR_STANDIN, "ready");
    ASSERT_TRUE(mutter);
    start_watcher(1);
    ASSERT_TRUE(wait_until([&] { return mutter->out().find("idle-watch 1000") != std::string::npos; }, kEventBudget))
        << mutter->out() << watcher->err();
    // The X server's own timer (1 s) passes three times over: no show, for
    // mutter has not said the session is idle.
    const auto held_until = Clock::now() + 3s;
    while (Clock::now() < held_until) {
        ASSERT_EQ(show_of(watcher->pid()), -1) << "a show started without mutter's watch";
        std::this_thread::sleep_for(20ms);
    }
    kill(mutter->pid(), SIGUSR1);
    const pid_t first = wait_for_show();
    ASSERT_GT(first, 0) << watcher->err();
    // Input only once the show is there to see it.
    ASSERT_TRUE(wait_for_cube(session, 0, "idle_x11_mutter_show"));

    // Input: mutter's user-active watch fires, the show ends by itself.
    user_input();
    kill(mutter->pid(), SIGUSR2);
    ASSERT_TRUE(wait_until([&] { return !process_alive(first); }, kEventBudget));
    ASSERT_TRUE(wait_until([&] { return mutter->out().find("fired active") != std::string::npos; }, kEventBudget));
    kill(mutter->pid(), SIGUSR1);
    const pid_t second = wait_for_show();
    EXPECT_GT(second, 0) << "no show on mutter's second idle watch: " << watcher->err();
    EXPECT_NE(second, first);

    mutter->signal_and_wait(SIGTERM, kEventBudget);
    ASSERT_TRUE(watcher->wait(kEventBudget)) << "the watcher outlived mutter";
    EXPECT_EQ(watcher->status(), 1);
    EXPECT_NE(watcher->err().find("mutter's idle monitor left the session bus"), std::string::npos) << watcher->err();
}

TEST(IdleNoDesktop, NeitherDisplayIsOneLineAndStatusOne) {
    char runtime[] = "/tmp/quindle-idle-runtime.XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const Ran r = run_to_end(quindle_program(), {"--idle", "--timeout", "1"},
                             {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""},
                              {"XDG_RUNTIME_DIR", runtime}},
                             60s);
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("neither $WAYLAND_DISPLAY nor $DISPLAY"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
