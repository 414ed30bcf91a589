// `quindle --config` end to end, each test on its own X server: the user's
// changes reach the settings file at once, every way of closing works, a
// bad settings file stays untouched until the user changes something, and
// failures end with a message instead of a crash.
#include "xvfb.h"
#include "quindle_version.h"

#include <gtest/gtest.h>  // before X11's macros

#include "x_events.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Polls `done` every 20 ms for up to `seconds`.
template <typename Pred>
bool wait_for(Pred done, double seconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of `quindle --config` with its own X server and config folder.
class ConfigPanel : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        char tmpl[] = "/tmp/quindle-config-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        config_home_ = dir_ + "/config";
        settings_ = config_home_ + "/quindle/settings";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts the panel (or, with other arguments, the program), its
    // standard error going to a file.
    void start(const char* display = nullptr, const char* mode = "--config") {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display ? display : x_.name().c_str(), 1);
            setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
            setenv("GTK_THEME", "Adwaita", 1);
            freopen((dir_ + "/stderr").c_str(), "w", stderr);
            execl(QUINDLE_PROGRAM, "quindle", mode, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Runs a shell command on this test's display; its exit status.
    int on_display(const std::string& command) const {
        return std::system(("DISPLAY=" + x_.name() + " timeout 10 " + command + " >/dev/null").c_str());
    }
    // The panel's X window, once it is shown.
    std::string window() const {
        std::string cmd = "DISPLAY=" + x_.name() + " timeout 10 xdotool search --sync --name 'Quindle settings'";
        FILE* p = popen(cmd.c_str(), "r");
        char line[64] = "";
        if (p) {
            if (!fgets(line, sizeof line, p)) line[0] = '\0';
            pclose(p);
        }
        std::string id = line;
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return id;
    }
    // Presses keys (xdotool names) on the focused panel.
    int keys(const std::string& names) const {
        return on_display("xdotool windowfocus --sync " + window() + " key --delay 50 " + names);
    }
    // Waits for the program to end; its exit status, or -1 if it did not.
    int exit_status(double seconds = 10.0) {
        int status = 0;
        bool ended = wait_for([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Asks the panel to close as a window manager does (WM_DELETE_WINDOW).
    void wm_close() const {
        Display* d = XOpenDisplay(x_.name().c_str());
        ASSERT_NE(d, nullptr);
        send_wm_delete(d, Window(std::stoul(window())));
        XCloseDisplay(d);
    }
    void write_settings(const std::string& text) {
        fs::create_directories(fs::path(settings_).parent_path());
        std::ofstream(settings_, std::ios::binary) << text;
    }
    bool settings_hold(const std::string& line) const {
        return read_text(settings_).find(line + "\n") != std::string::npos;
    }
    std::string stderr_text() const { return read_text(dir_ + "/stderr"); }
    // The program's mapped files, once one of them contains `file`; "" if
    // none does in time.
    std::string maps_once_holding(const std::string& file) const {
        std::string maps;
        wait_for([&] {
            maps = read_text("/proc/" + std::to_string(pid_) + "/maps");
            return maps.find(file) != std::string::npos;
        });
        return maps.find(file) != std::string::npos ? maps : "";
    }

    PrivateXServer x_{800, 600};
    std::string dir_, config_home_, settings_;
    pid_t pid_ = -1;
};

TEST_F(ConfigPanel, EndKeySavesTenAtOnceAndEveryWayOfClosingEndsCleanly) {
    struct Closer {
        const char* name;
        std::function<void(ConfigPanel&)> close;
    };
    const Closer closers[] = {
        {"Escape",          [](ConfigPanel& t) { EXPECT_EQ(t.keys("Escape"), 0); }},
        {"the Close button", [](ConfigPanel& t) { EXPECT_EQ(t.keys("Tab space"), 0); }},
        {"window manager",  [](ConfigPanel& t) { t.wm_close(); }},
    };
    for (const Closer& c : closers) {
        std::error_code ec;
        fs::remove_all(config_home_, ec);
        start();
        ASSERT_FALSE(window().empty()) << c.name;
        ASSERT_EQ(keys("End"), 0);
        EXPECT_TRUE(wait_for([&] { return settings_hold("int32 Rots = 10"); })) << read_text(settings_);
        EXPECT_TRUE(running()) << "the change is saved while the panel is open";
        c.close(*this);
        EXPECT_EQ(exit_status(), 0) << c.name << ": " << stderr_text();
        EXPECT_TRUE(settings_hold("int32 Rots = 10")) << c.name;
        EXPECT_EQ(stderr_text(), "") << c.name;
    }
}

TEST_F(ConfigPanel, SliderStartsAtTheStoredValue) {
    write_settings("int32 Rots = 3\n");
    start();
    ASSERT_FALSE(window().empty());
    ASSERT_EQ(keys("Right"), 0);
    EXPECT_TRUE(wait_for([&] { return settings_hold("int32 Rots = 4"); })) << read_text(settings_);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
}

TEST_F(ConfigPanel, BadFileStaysUntilTheUserChangesSomething) {
    const std::string bad = "int32 Rots = six\n";
    write_settings(bad);
    start();
    ASSERT_FALSE(window().empty());
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(read_text(settings_), bad) << "closing without a change leaves the file alone";
    std::string err = stderr_text();
    EXPECT_NE(err.find(settings_ + ":1:"), std::string::npos) << err;

    // The module got the defaults (6): one step left stores 5.
    start();
    ASSERT_FALSE(window().empty());
    ASSERT_EQ(keys("Left"), 0);
    EXPECT_TRUE(wait_for([&] { return settings_hold("int32 Rots = 5"); })) << read_text(settings_);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(ConfigPanel, UnwritableSettingsFolderGivesAMessageAndStatusOne) {
    std::ofstream(config_home_) << "a file where the folder should be";
    start();
    ASSERT_FALSE(window().empty());
    ASSERT_EQ(keys("End"), 0);
    ASSERT_TRUE(wait_for([&] { return stderr_text().find("cannot save") != std::string::npos; }));
    EXPECT_TRUE(running()) << "a failed save does not end the panel";
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 1) << "the settings were not stored: no success";
    EXPECT_NE(stderr_text().find(settings_), std::string::npos) << stderr_text();
}

// The toolkit is loaded with the panel only: a show's process maps
// neither, --config both.
TEST_F(ConfigPanel, OnlyThePanelMapsGtk) {
    start(nullptr, "--window");
    ASSERT_FALSE(on_display("xdotool search --sync --onlyvisible --name 'Quindle " QUINDLE_VERSION "'")) << stderr_text();
    std::string show = maps_once_holding("/quindle.so");
    ASSERT_NE(show, "") << "the show's module is not mapped";
    EXPECT_EQ(show.find("libgtk"), std::string::npos) << "the show maps GTK";
    EXPECT_EQ(show.find("quindle-panel.so"), std::string::npos) << "the show maps the panel";
    kill(pid_, SIGTERM);
    EXPECT_EQ(exit_status(), 0) << stderr_text();

    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    std::string panel = maps_once_holding("/quindle-panel.so");
    EXPECT_NE(panel, "") << "the panel is not mapped";
    EXPECT_NE(panel.find("libgtk-3"), std::string::npos);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
}

// The desktop's font reaches the panel (GTK's settings.ini in the
// config folder): at 16 points the window grows to hold its texts and the
// panel works as at the default size.
TEST_F(ConfigPanel, LargerDesktopFontGrowsTheWindow) {
    auto window_size = [this] {
        Display* d = XOpenDisplay(x_.name().c_str());
        XWindowAttributes a{};
        if (d) {
            XGetWindowAttributes(d, Window(std::stoul(window())), &a);
            XCloseDisplay(d);
        }
        return std::pair<int, int>(a.width, a.height);
    };
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    const auto normal = window_size();
    ASSERT_EQ(keys("Escape"), 0);
    ASSERT_EQ(exit_status(), 0) << stderr_text();

    fs::create_directories(config_home_ + "/gtk-3.0");
    std::ofstream(config_home_ + "/gtk-3.0/settings.ini") << "[Settings]\ngtk-font-name = Sans 16\n";
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    const auto large = window_size();
    EXPECT_GE(large.first, normal.first);
    EXPECT_GT(large.second, normal.second);
    ASSERT_EQ(keys("End"), 0);
    EXPECT_TRUE(wait_for([&] { return settings_hold("int32 Rots = 10"); })) << read_text(settings_);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
}

// A program with its module but without the panel file: --config says
// which file it missed and where it looked, in one line.
TEST_F(ConfigPanel, MissingPanelFileGivesAMessageAndStatusOne) {
    const fs::path program(QUINDLE_PROGRAM);
    const fs::path alone = dir_ + "/alone";
    fs::create_directories(alone);
    fs::copy_file(program, alone / "quindle");
    fs::copy_file(program.parent_path() / "quindle.so", alone / "quindle.so");
    const std::string cmd = "cd / && DISPLAY=" + x_.name() + " XDG_CONFIG_HOME=" + config_home_ + " timeout 10 " +
                            (alone / "quindle").string() + " --config 2>" + dir_ + "/stderr";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    const std::string err = stderr_text();
    EXPECT_NE(err.find("quindle: cannot find the settings panel quindle-panel.so at " +
                       (alone / "quindle-panel.so").string()),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ConfigPanel, NoDisplayGivesAMessageNamingIt) {
    start(":9999");
    EXPECT_EQ(exit_status(), 1);
    std::string err = stderr_text();
    EXPECT_NE(err.find(":9999"), std::string::npos) << err;
    EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
}

}  // namespace
