// The settings panel's "Start when idle" switch end to end, on a private X
// server and session bus: switching on stores it, writes the autostart
// entry and starts the watcher; a new delay is stored and the running
// watcher follows it (its IDLETIME alarm on the X server, whose own saver
// timeout stays as it was); switching off removes the entry and ends the
// watcher.  When a step fails the switch
// goes back, nothing is stored and the window says why; a watcher started
// by hand shows as on, with its own delay, and switching off ends it (as
// the line under the switch says), each read as a screen reader reads it.
#include <gtest/gtest.h>

#include "accessible_tree.h"
#include "process.h"
#include "session_bus.h"
#include "text_file.h"
#include "wait.h"
#include "watcher_delay_probe.h"
#include "watcher_lock_probe.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kEventBudget = 60s;

class IdlePanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        ASSERT_TRUE(bus_.ok());
        char tmpl[] = "/tmp/quindle-idle-panel.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        config_home_ = dir_ + "/config";
        runtime_dir_ = dir_ + "/runtime";
        fs::create_directories(runtime_dir_);
        display_ = XOpenDisplay(x_.name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        // A watcher the panel started and a failed case left running.
        if (const pid_t watcher = watcher_pid()) {
            kill(watcher, SIGKILL);
            wait_until([&] { return watcher_pid() == 0; }, kEventBudget);
        }
        if (display_) XCloseDisplay(display_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void start_panel() {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", x_.name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
            setenv("GTK_THEME", "Adwaita", 1);
            freopen((dir_ + "/stderr").c_str(), "w", stderr);
            execl(QUINDLE_PROGRAM, "quindle", "--config", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The panel's X window id, once it is shown.
    std::string window() const {
        const std::string cmd =
            "DISPLAY=" + x_.name() + " timeout 30 xdotool search --sync --name 'Quindle settings'";
        return first_line_of(cmd);
    }
    // Presses keys (xdotool names) on the focused panel.
    int keys(const std::string& names) const {
        return std::system(("DISPLAY=" + x_.name() + " timeout 30 xdotool windowfocus --sync " + window() +
                            " key --delay 50 " + names + " >/dev/null")
                               .c_str());
    }
    pid_t watcher_pid() const { return lock_holder(runtime_dir_ + "/quindle-idle.lock"); }
    int server_saver_timeout() const {
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        return timeout;
    }
    std::string entry() const { return config_home_ + "/autostart/quindle-idle.desktop"; }
    // The panel as a screen reader reads it, once `done` holds for what it
    // reads (or the budget is spent: the last reading).
    std::vector<Accessible> read_panel(const std::function<bool(const std::vector<Accessible>&)>& done) const {
        std::vector<Accessible> tree;
        wait_until(
            [&] {
                tree = accessible_tree(x_.name(), bus_.address(), "Quindle settings");
                return done(tree);
            },
            kEventBudget);
        return tree;
    }
    // The switch as read; null when the panel shows none.
    static const Accessible* idle_switch(const std::vector<Accessible>& tree) {
        return find_accessible(tree, "toggle button", "Start when idle");
    }
    // The text of the line under the switch ("" while it is hidden): the
    // label after the one that follows the minutes.
    static std::string note(const std::vector<Accessible>& tree) {
        int labels = -1;
        for (const Accessible& a : tree) {
            if (a.role == "spin button") labels = 0;
            else if (labels >= 0 && a.role == "label" && ++labels == 2) return a.has("showing") ? a.text : "";
        }
        return "";
    }
    std::string stored() const { return read_text(config_home_ + "/quindle/idle"); }
    std::string panel_err() const { return read_text(dir_ + "/stderr"); }

    PrivateXServer x_{800, 600};
    PrivateSessionBus bus_{x_.name()};
    Display* display_ = nullptr;
    std::string dir_, config_home_, runtime_dir_;
    pid_t pid_ = -1;
};

TEST_F(IdlePanel, SwitchWritesTheEntryStartsTheWatcherWhichFollowsTheDelayAndSwitchingOffUndoesIt) {
    const int server_default = server_saver_timeout();
    start_panel();
    ASSERT_FALSE(window().empty()) << panel_err();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(watcher_pid(), 0);

    // Tab from the module's slider past the Close button to
    // the switch, Space turns it on.
    ASSERT_EQ(keys("Tab Tab space"), 0);
    ASSERT_TRUE(wait_until(
        [&] {
            return fs::exists(entry()) && watcher_pid() != 0 &&
                   stored().find("bool StartWhenIdle = true\n") != std::string::npos;
        },
        kEventBudget))
        << panel_err() << stored();
    const std::string text = read_text(entry());
    EXPECT_NE(text.find("\nExec=" + fs::canonical(QUINDLE_PROGRAM).string() + " --idle\n"), std::string::npos)
        << text;
    EXPECT_NE(stored().find("bool StartWhenIdle = true\n"), std::string::npos) << stored();
    EXPECT_NE(stored().find("int32 IdleMinutes = 4\n"), std::string::npos) << stored();
    const pid_t watcher = watcher_pid();
    // The watcher waits with the stored delay, its four minutes.
    EXPECT_TRUE(wait_until([&] { return quiet_alarm_of(display_, watcher) == 240000; }, kEventBudget))
        << quiet_alarm_of(display_, watcher);

    // Tab to the minutes, Up makes them five: stored, and followed by the
    // same watcher.
    ASSERT_EQ(keys("Tab Up"), 0);
    ASSERT_TRUE(wait_until([&] { return stored().find("int32 IdleMinutes = 5\n") != std::string::npos; },
                           kEventBudget))
        << stored();
    // Five minutes from the change (just after the key that made it).
    long long quiet_at = -1;
    EXPECT_TRUE(wait_until(
        [&] {
            quiet_at = quiet_alarm_of(display_, watcher);
            return quiet_at >= 300000 && quiet_at < 300000 + 60000;
        },
        kEventBudget))
        << quiet_at;
    EXPECT_EQ(server_saver_timeout(), server_default) << "the watcher changed the server's saver timeout";
    EXPECT_EQ(watcher_pid(), watcher) << "the watcher was restarted instead of following the delay";

    // Back to the switch: off removes the entry and ends the watcher.
    ASSERT_EQ(keys("shift+Tab space"), 0);
    ASSERT_TRUE(wait_until([&] { return !fs::exists(entry()) && watcher_pid() == 0; }, kEventBudget))
        << panel_err();
    EXPECT_NE(stored().find("bool StartWhenIdle = false\n"), std::string::npos) << stored();
    EXPECT_EQ(server_saver_timeout(), server_default);
    EXPECT_EQ(panel_err(), "");
}

// Whatever keeps the entry from being written, the switch goes back off,
// the setting stays as it was, no watcher runs and the window says why.  A
// regular file where the autostart folder goes fails for root as well; a
// folder or link of another user's (a shared $XDG_CONFIG_HOME) is refused
// as the settings store refuses it, which takes root to set up.
TEST_F(IdlePanel, ASwitchThatCannotTakeEffectGoesBackAndTheWindowSaysWhy) {
    const passwd* nobody = getpwnam("nobody");
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void(const std::string& autostart, const std::string& elsewhere)> plant;
        const char* says;
    };
    const Case cases[] = {
        {"a file where the folder goes", false,
         [](const std::string& autostart, const std::string&) { std::ofstream(autostart) << "not a folder\n"; },
         "Not a directory"},
        {"a folder of another user", true,
         [&](const std::string& autostart, const std::string&) {
             ASSERT_EQ(mkdir(autostart.c_str(), 0777), 0);
             ASSERT_EQ(chmod(autostart.c_str(), 0777), 0);
             ASSERT_EQ(chown(autostart.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         },
         "will not write into the folder"},
        {"another user's link to a folder", true,
         [&](const std::string& autostart, const std::string& elsewhere) {
             ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), autostart.c_str()), 0);
             ASSERT_EQ(lchown(autostart.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         },
         "will not follow the link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && (geteuid() != 0 || !nobody)) continue;
        std::error_code ec;
        fs::remove_all(config_home_, ec);
        fs::remove_all(dir_ + "/elsewhere", ec);
        fs::create_directories(config_home_);
        c.plant(config_home_ + "/autostart", dir_ + "/elsewhere");
        start_panel();
        ASSERT_FALSE(window().empty()) << panel_err();
        std::vector<Accessible> tree = read_panel([](const auto& t) { return idle_switch(t) != nullptr; });
        ASSERT_NE(idle_switch(tree), nullptr) << describe(tree);
        ASSERT_FALSE(idle_switch(tree)->has("checked")) << describe(tree);

        ASSERT_EQ(keys("Tab Tab space"), 0);
        tree = read_panel([&](const auto& t) { return note(t).find(c.says) != std::string::npos; });
        EXPECT_NE(note(tree).find(c.says), std::string::npos) << describe(tree) << panel_err();
        EXPECT_EQ(note(tree).rfind("cannot write " + entry() + ": ", 0), 0u) << note(tree);
        ASSERT_NE(idle_switch(tree), nullptr) << describe(tree);
        EXPECT_FALSE(idle_switch(tree)->has("checked")) << "the switch stayed on: " << describe(tree);
        EXPECT_EQ(stored().find("StartWhenIdle = true"), std::string::npos) << stored();
        EXPECT_EQ(watcher_pid(), 0) << "a watcher runs that nothing will start again";
        EXPECT_FALSE(fs::exists(dir_ + "/elsewhere/quindle-idle.desktop")) << "written into the other user's folder";
        // One line, the same: the switch going back did nothing more.
        EXPECT_EQ(panel_err(), "quindle: " + note(tree) + "\n");
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// A watcher started by hand with a delay of its own: the switch shows it
// on with that delay, the line under it says what switching off does, and
// switching off does that: the watcher ends, and nothing is stored on.
TEST_F(IdlePanel, AWatcherStartedByHandShowsAsOnWithItsDelayAndSwitchingOffEndsIt) {
    Child by_hand(QUINDLE_PROGRAM, {"--idle", "--timeout", "600"},
                  {{"DISPLAY", x_.name()}, {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", config_home_},
                   {"XDG_RUNTIME_DIR", runtime_dir_}, {"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    ASSERT_TRUE(wait_until([&] { return watcher_pid() == by_hand.pid(); }, kEventBudget)) << by_hand.err();
    start_panel();
    ASSERT_FALSE(window().empty()) << panel_err();
    const std::string says = "A watcher started by hand is running; switching off ends it.";
    std::vector<Accessible> tree = read_panel([&](const auto& t) { return note(t) == says; });
    ASSERT_NE(idle_switch(tree), nullptr) << describe(tree);
    EXPECT_TRUE(idle_switch(tree)->has("checked")) << describe(tree);
    const Accessible* minutes = find_accessible(tree, "spin button", "after 10 minutes");
    ASSERT_NE(minutes, nullptr) << describe(tree);
    EXPECT_EQ(minutes->value, "10");
    EXPECT_EQ(note(tree), says) << describe(tree);

    ASSERT_EQ(keys("Tab Tab space"), 0);
    EXPECT_TRUE(by_hand.wait(kEventBudget)) << "switching off left the watcher running";
    tree = read_panel([](const auto& t) { return idle_switch(t) && !idle_switch(t)->has("checked") && note(t).empty(); });
    ASSERT_NE(idle_switch(tree), nullptr) << describe(tree);
    EXPECT_FALSE(idle_switch(tree)->has("checked")) << describe(tree);
    EXPECT_EQ(note(tree), "") << describe(tree);
    EXPECT_EQ(watcher_pid(), 0);
    EXPECT_NE(stored().find("bool StartWhenIdle = false\n"), std::string::npos) << stored();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(panel_err(), "");
}

}  // namespace
