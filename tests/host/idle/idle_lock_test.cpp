// quindle --idle beside the session's locker, on a private Xvfb with a
// session bus and a system bus of the test's own: whichever way the
// locker tells of the lock (logind's Lock signal or LockedHint, GNOME's
// or KDE's screen-saver service), no show starts while the session is
// locked, one starts a delay after the unlock, and a lock ends a running
// show; and the user's return that only the desktop saw (mutter's
// user-active watch) ends the show too.
#include <gtest/gtest.h>

#include "idle_support.h"
#include "session.h"
#include "session_bus.h"
#include "temp_folder.h"

#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Three delays of quiet: a watcher that missed the lock starts a show.
constexpr auto kHeldFor = 3s;
constexpr int kDelaySeconds = 1;

class IdleLock : public IdleWatcherTest {
protected:
    IdleLock() : IdleWatcherTest(kDelaySeconds) {}
    void SetUp() override {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(bus.ok());
        ASSERT_TRUE(system_bus.ok());
        ASSERT_FALSE(runtime.path().empty());
    }
    // A client's environment: both private buses, a runtime folder for
    // the watcher's lock, autostart folders of the test's own (the
    // machine's may start a locker), and no session of logind's unless a
    // case names one.
    std::map<std::string, std::string> env() const override {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                {"DBUS_SYSTEM_BUS_ADDRESS", system_bus.address()},
                {"XDG_RUNTIME_DIR", runtime.path()},
                {"XDG_CONFIG_HOME", runtime.path() + "/config"},
                {"XDG_CONFIG_DIRS", runtime.path() + "/xdg"},
                {"XDG_SESSION_ID", session_id}};
    }
    // The watcher and every client run on the test's X server.
    std::unique_ptr<Child> run_client(const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& e) override {
        return session.run(args, e);
    }
    // The pointer moved a little through XTest, as the user's hand would.
    Clock::time_point user_input() {
        const Clock::time_point at = Clock::now();
        XTestFakeRelativeMotionEvent(session.display(), step_ = -step_, 0, CurrentTime);
        XSync(session.display(), False);
        return at;
    }
    // Sends `signal` to the stand-in and waits until it says `word` (the
    // `count`th time).
    bool tell(Child& standin, int signal, const std::string& word, size_t count) {
        kill(standin.pid(), signal);
        return wait_until(
            [&] {
                const std::string out = "\n" + standin.out(), line = "\n" + word + "\n";
                size_t seen = 0;
                for (auto at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++seen;
                return seen >= count;
            },
            kEventBudget);
    }

    Session session;
    PrivateSessionBus bus{session.display_name()};
    PrivateSessionBus system_bus{session.display_name()};
    TempFolder runtime{"quindle-idle-runtime"};
    std::string session_id;
    int step_ = 3;  // the next motion, back and forth
};

// A locker, and how it tells of the lock.
struct LockCase {
    const char* name;
    std::vector<std::string> standin;  // the stand-in's arguments, less --locked
    const char* session_id;            // $XDG_SESSION_ID ("": none)
    const char* asked;                 // the call logind must have had, or null
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
class IdleLocks : public IdleLock, public ::testing::WithParamInterface<LockCase> {};

TEST_P(IdleLocks, NoShowWhileLockedOneAfterTheUnlockAndALockEndsIt) {
    const LockCase c = GetParam();
    session_id = c.session_id;
    std::vector<std::string> args = c.standin;
    args.push_back("--locked");
    auto locker = start_standin(QUINDLE_LOCK_STANDIN, args, env(), "ready");
    ASSERT_TRUE(locker);

    // Locked from the start: the delay passes three times, no show.
    user_input();
    start_watcher();
    EXPECT_TRUE(no_show_for(*watcher, kHeldFor)) << c.name << ": a show started while locked " << watcher->err();
    ASSERT_TRUE(watcher->running()) << watcher->err();
    if (c.asked) {
        EXPECT_NE(locker->out().find(std::string("asked ") + c.asked + "\n"), std::string::npos) << locker->out();
    }

    // Unlocked (the user typed a password): a show a delay later.
    ASSERT_TRUE(tell(*locker, SIGUSR2, "unlocked", 1)) << locker->err();
    const auto unlocked = user_input();
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << c.name << ": no show after the unlock: " << watcher->err();
    EXPECT_GE(Clock::now() - unlocked, std::chrono::seconds(kDelaySeconds) - kClockSlack) << "the show came early";
    ASSERT_TRUE(wait_for_cube(session, 0, std::string("idle_lock_") + c.name));

    // Locked while the show runs: it ends, with no input at all.
    const auto lock_sent = Clock::now();
    ASSERT_TRUE(tell(*locker, SIGUSR1, "locked", 1)) << locker->err();
    ASSERT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget, 1ms))
        << c.name << ": the lock did not end the show";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lock_sent);
    std::printf("Xvfb, %s: from the lock to the show's end %lld ms\n", c.name, static_cast<long long>(took.count()));
    RecordProperty("lock_to_end_ms", int(took.count()));
    EXPECT_TRUE(watcher->running()) << watcher->err();
    EXPECT_TRUE(no_show_for(*watcher, kHeldFor)) << c.name << ": a show started under the lock";
}

INSTANTIATE_TEST_SUITE_P(
    Lockers, IdleLocks,
    ::testing::Values(LockCase{"LogindLockSignalBySessionId", {"logind", "--signals"}, "c7", "GetSession"},
                      LockCase{"LogindLockedHintByPid", {"logind", "--hint"}, "", "GetSessionByPID"},
                      LockCase{"LogindUnknownSessionIdThenByPid", {"logind"}, "c99", "GetSessionByPID"},
                      LockCase{"GnomeScreenSaver", {"gnome"}, "", nullptr},
                      LockCase{"KdeFreedesktopScreenSaver", {"freedesktop"}, "", nullptr}),
    [](const ::testing::TestParamInfo<LockCase>& item) { return std::string(item.param.name); });

// Without a system bus (or logind on it) the watcher runs as before.
TEST_F(IdleLock, NoSystemBusIsNoError) {
    auto e = env();
    e["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/system_bus_socket";
    start_watcher(kDelaySeconds, e);
    EXPECT_GT(wait_for_show(), 0) << watcher->err();
    EXPECT_EQ(watcher->err(), "");
}

// The watcher's own org.freedesktop.ScreenSaver says ActiveChanged(true)
// when its show starts: that is not a lock.
TEST_F(IdleLock, ItsOwnActiveChangedIsNoLock) {
    start_watcher();
    const pid_t first = wait_for_show();
    ASSERT_GT(first, 0) << watcher->err();
    ASSERT_TRUE(wait_for_cube(session, 0, "idle_lock_own_service"));
    EXPECT_TRUE(process_alive(first)) << "the show ended without input: " << watcher->err();
}

// Mutter saw the user come back (its user-active watch fired) while the
// show's own window had no input: the show ends all the same.
TEST_F(IdleLock, TheReturnOnlyTheDesktopSawEndsTheShow) {
    auto mutter = start_standin(QUINDLE_IDLE_MONITOR_STANDIN, {}, env(), "ready");
    ASSERT_TRUE(mutter);
    start_watcher();
    ASSERT_TRUE(wait_until([&] { return mutter->out().find("idle-watch 1000") != std::string::npos; }, kEventBudget))
        << mutter->out() << watcher->err();
    kill(mutter->pid(), SIGUSR1);
    const pid_t show = wait_for_show();
    ASSERT_GT(show, 0) << watcher->err();
    ASSERT_TRUE(wait_for_cube(session, 0, "idle_lock_mutter_return"));
    kill(mutter->pid(), SIGUSR2);
    ASSERT_TRUE(wait_until([&] { return mutter->out().find("fired active") != std::string::npos; }, kEventBudget));
    EXPECT_TRUE(wait_until([&] { return !process_alive(show); }, kEventBudget))
        << "mutter's user-active watch did not end the show";
    EXPECT_TRUE(watcher->running()) << watcher->err();
    // The next idle watch brings the next show.
    kill(mutter->pid(), SIGUSR1);
    const pid_t next = wait_for_show();
    EXPECT_GT(next, 0) << watcher->err();
    EXPECT_NE(next, show);
}

}  // namespace
