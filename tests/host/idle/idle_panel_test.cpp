// The settings panel's "Start when idle" switch end to end, on a private X
// server and session bus: switching on stores it, writes the autostart
// entry and starts the watcher; a new delay is stored and the running
// watcher follows it (the X server's saver timeout, which it sets); switching
// off removes the entry and ends the watcher.
#include <gtest/gtest.h>

#include "process.h"
#include "session_bus.h"
#include "text_file.h"
#include "wait.h"
#include "watcher_lock_probe.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

    // Tab from the module's slider past the Close and Preview buttons to
    // the switch, Space turns it on.
    ASSERT_EQ(keys("Tab Tab Tab space"), 0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(entry()) && watcher_pid() != 0; }, kEventBudget))
        << panel_err();
    const std::string text = read_text(entry());
    EXPECT_NE(text.find("\nExec=" + fs::canonical(QUINDLE_PROGRAM).string() + " --idle\n"), std::string::npos)
        << text;
    EXPECT_NE(stored().find("bool StartWhenIdle = true\n"), std::string::npos) << stored();
    EXPECT_NE(stored().find("int32 IdleMinutes = 4\n"), std::string::npos) << stored();
    const pid_t watcher = watcher_pid();
    // The watcher waits with the stored delay: the X server's saver
    // timeout is its four minutes.
    EXPECT_TRUE(wait_until([&] { return server_saver_timeout() == 240; }, kEventBudget)) << server_saver_timeout();

    // Tab to the minutes, Up makes them five: stored, and followed by the
    // same watcher.
    ASSERT_EQ(keys("Tab Up"), 0);
    ASSERT_TRUE(wait_until([&] { return stored().find("int32 IdleMinutes = 5\n") != std::string::npos; },
                           kEventBudget))
        << stored();
    EXPECT_TRUE(wait_until([&] { return server_saver_timeout() == 300; }, kEventBudget)) << server_saver_timeout();
    EXPECT_EQ(watcher_pid(), watcher) << "the watcher was restarted instead of following the delay";

    // Back to the switch: off removes the entry and ends the watcher,
    // which gives the server its own timeout back.
    ASSERT_EQ(keys("shift+Tab space"), 0);
    ASSERT_TRUE(wait_until([&] { return !fs::exists(entry()) && watcher_pid() == 0; }, kEventBudget))
        << panel_err();
    EXPECT_NE(stored().find("bool StartWhenIdle = false\n"), std::string::npos) << stored();
    EXPECT_TRUE(wait_until([&] { return server_saver_timeout() == server_default; }, kEventBudget));
    EXPECT_EQ(panel_err(), "");
}

}  // namespace
