// `quindle --config` end to end, each test on its own X server and session
// bus: the user's changes reach the settings file at once, every way of
// closing works, a signal ends the panel between two saves, a bad settings
// file stays untouched until the user changes something, a save keeps every
// line the user wrote, and failures end with a message instead of a crash.
#include "accessible_tree.h"
#include "process.h"
#include "session_bus.h"
#include "settings_files.h"
#include "text_file.h"
#include "wait.h"
#include "xvfb.h"
#include "quindle_version.h"

#include <gtest/gtest.h>  // before X11's macros

#include "x_events.h"
#include "quindle_icon.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Polls `done` every 20 ms for up to `seconds`.
template <typename Pred>
bool wait_for(Pred done, double seconds = 10.0) {
    return wait_until(done, std::chrono::duration<double>(seconds), std::chrono::milliseconds(20));
}

// One run of `quindle --config` with its own X server and config folder.
class ConfigPanel : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        ASSERT_TRUE(bus_->ok());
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
            setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
            setenv("GTK_THEME", "Adwaita", 1);
            for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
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
        return first_line_of(cmd);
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
    std::optional<PrivateSessionBus> bus_{std::in_place, x_.name()};
    std::string dir_, config_home_, settings_;
    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::string>> env_;  // set for the program on top of the above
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
    // xdotool gives up on a window that goes away while it looks (the
    // show's probe window does): look again until the show's is there.
    ASSERT_TRUE(wait_for([&] {
        return on_display("xdotool search --onlyvisible --name 'Quindle " QUINDLE_VERSION "' 2>/dev/null") == 0;
    })) << stderr_text();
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

// The panel saving change after change into a large file, ended by SIGTERM
// at random points of at least 100 saves (and now and then by SIGKILL,
// which cannot wait): the file is always the old or the new one, never a
// part; SIGTERM ends the panel with status 0 once the save under way is
// done, leaving no temporary file; what a SIGKILL left is gone once the
// next save has run.
TEST_F(ConfigPanel, SignalsEndThePanelBetweenSavesAndNothingIsLeftBehind) {
    // About 40 ms a save here (in a sanitizer build with an eighth of the
    // fields): a signal often comes in the middle of one.
#ifdef __SANITIZE_ADDRESS__
    const std::string fields = many_fields_text(5000);
#else
    const std::string fields = many_fields_text(40000);
#endif
    auto at = [&fields](int rots) { return "int32 Rots = " + std::to_string(rots) + "\n" + fields; };
    write_settings(at(6));
    const std::string folder = fs::path(settings_).parent_path().string();
    auto entries = [&folder] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    };
    auto inode = [this] {
        struct stat st {};
        return stat(settings_.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };

    // Each save renames a temporary file of its own over the file: the
    // renames are counted, to reach 100 saves.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_FROM), 0);
    auto count_saves = [watch] {
        int saves = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                saves += std::string(reinterpret_cast<inotify_event*>(p)->name).rfind(".settings.", 0) == 0;
        return saves;
    };

    constexpr int kSaves = 100, kMostRuns = 100;
    std::minstd_rand random(7);  // the same sequence every run
    std::vector<double> sigterm_ms;
    int rots = 6, saves = 0, runs = 0;
    for (; saves < kSaves && runs < kMostRuns; ++runs) {
        const bool kill_hard = runs % 5 == 4;
        SCOPED_TRACE("run " + std::to_string(runs) + (kill_hard ? ", SIGKILL" : ", SIGTERM"));
        const ino_t before = inode();
        start();
        const std::string id = window();
        ASSERT_FALSE(id.empty()) << stderr_text();
        // The keys go on while the signal comes; each one is a save, one
        // step away from the middle and back.
        const char* away = rots <= 5 ? "Right" : "Left";
        const char* back = rots <= 5 ? "Left" : "Right";
        std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", id, "key", "--delay", "5"};
        for (int i = 0; i < 30; ++i) args.insert(args.end(), {away, back});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t typist = fork();
        if (typist == 0) {
            setenv("DISPLAY", x_.name().c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("xdotool", argv.data());
            _exit(127);
        }
        ASSERT_TRUE(wait_for([&] { return inode() != before; })) << "no save";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 250000));
        const auto sent = std::chrono::steady_clock::now();
        kill(pid_, kill_hard ? SIGKILL : SIGTERM);
        const int status = exit_status(30.0);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - sent;
        kill(typist, SIGKILL);
        waitpid(typist, nullptr, 0);
        saves += count_saves();

        // The whole file at one of the values the keys went through.
        const std::string now = read_text(settings_);
        int found = 0;
        for (int value = 1; value <= 10; ++value)
            if (now == at(value)) found = value;
        EXPECT_NE(found, 0) << "a partial file of " << now.size() << " bytes";
        if (found) rots = found;
        if (kill_hard) {
            EXPECT_EQ(status, 128 + SIGKILL);
        } else {
            EXPECT_EQ(status, 0) << stderr_text();
            EXPECT_EQ(stderr_text(), "");
            EXPECT_EQ(entries(), std::set<std::string>{"settings"}) << "a temporary file is left";
            sigterm_ms.push_back(took.count());
        }
    }
    close(watch);
    EXPECT_GE(saves, kSaves);
    std::sort(sigterm_ms.begin(), sigterm_ms.end());
    std::printf("%d saves in %d runs; SIGTERM to exit while saving, %zu runs: median %.0f ms, longest %.0f ms\n",
                saves, runs, sigterm_ms.size(), sigterm_ms[sigterm_ms.size() / 2], sigterm_ms.back());
}

// A hand-edited Rots of another type counts as absent: the panel opens at
// the default (6) with one line saying so, and its first change stores an
// int32 in that line's place, every other line kept.
TEST_F(ConfigPanel, RotsOfAnotherTypeOpensAtTheDefaultAndTheFirstChangeStoresAnInt32) {
    write_settings("# my speed\nstring Rots = \"7\"   # by hand\n\nint32 other = 1\n");
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    ASSERT_EQ(keys("Right"), 0);
    EXPECT_TRUE(wait_for([&] { return settings_hold("int32 Rots = 7   # by hand"); })) << read_text(settings_);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
    EXPECT_EQ(read_text(settings_), "# my speed\nint32 Rots = 7   # by hand\n\nint32 other = 1\n");
    const std::string err = stderr_text();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(settings_ + ":2: Rots is a string, not an int32; using the default 6"), std::string::npos)
        << err;
}

// The panel's save keeps every line of a file with Rots given twice: the
// blank line, and the second value as a comment (the module uses the
// first), the file's open last line staying open.
TEST_F(ConfigPanel, ASaveKeepsEveryLineOfAFileWithRotsTwice) {
    write_settings("# keep\nint32 Rots = 3\n\nint32 Rots = 4");
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    ASSERT_EQ(keys("Right Right Right"), 0);
    const std::string saved = "# keep\nint32 Rots = 6\n\n# quindle no longer uses this line: int32 Rots = 4";
    EXPECT_TRUE(wait_for([&] { return read_text(settings_) == saved; })) << read_text(settings_);
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
    EXPECT_NE(stderr_text().find(settings_ + ":4: Rots is given 2 times; the first, 3 (line 2), is used"),
              std::string::npos)
        << stderr_text();
}

// The processes (other than this one) that have this test's display in
// their environment: what the panel started.
std::vector<std::string> processes_on(const std::string& display) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid())) continue;
        const std::string env = read_text(e.path().string() + "/environ");
        if (env.find(std::string("DISPLAY=") + display + '\0') == std::string::npos) continue;
        std::string cmd = read_text(e.path().string() + "/cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        found.push_back(pid + " " + cmd);
    }
    return found;
}

// The panel starts its accessibility services on the test's session bus,
// not on a bus of its own, so they end with the bus: nothing it started
// outlives the test.
TEST_F(ConfigPanel, NothingThePanelStartedOutlivesItsSessionBus) {
    // A display number is used again and again by the tests: what was left
    // with this number before the panel ran is not the panel's.
    const std::vector<std::string> before = processes_on(x_.name());
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
    bus_.reset();
    std::vector<std::string> left;
    for (const std::string& p : processes_on(x_.name()))
        if (std::find(before.begin(), before.end(), p) == before.end()) left.push_back(p);
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first: " << (left.empty() ? "" : left.front());
}

// The panel's child processes, each as its command line (arguments
// parted by spaces).
std::vector<std::pair<pid_t, std::string>> children_of(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> out;
    std::istringstream ids(read_text("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                                     "/children"));
    for (pid_t child; ids >> child;) {
        std::string line = read_text("/proc/" + std::to_string(child) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back({child, line});
    }
    return out;
}

// Ctrl+W, Ctrl+Q and the Close button's mnemonic close the panel as Escape
// does; its window has the program's icon.
TEST_F(ConfigPanel, CtrlWCtrlQAndAltCCloseItAndItHasTheIcon) {
    for (const char* closer : {"ctrl+w", "ctrl+q", "alt+c"}) {
        SCOPED_TRACE(closer);
        start();
        const std::string id = window();
        ASSERT_FALSE(id.empty()) << stderr_text();
        Display* d = XOpenDisplay(x_.name().c_str());
        ASSERT_NE(d, nullptr);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, Window(std::stoul(id)), XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data);
        ASSERT_EQ(format, 32);
        const unsigned long* icon = reinterpret_cast<const unsigned long*>(data);
        // GTK hands the pictures over in the order given: the table's.
        const size_t table = sizeof(kQuindleIcon) / sizeof(kQuindleIcon[0]);
        ASSERT_EQ(count, table);
        size_t differ = 0;
        for (size_t i = 0; i < table; ++i) differ += (icon[i] & 0xffffffff) != kQuindleIcon[i];
        EXPECT_EQ(differ, 0u);
        XFree(data);
        XCloseDisplay(d);
        ASSERT_EQ(keys(closer), 0);
        EXPECT_EQ(exit_status(), 0) << stderr_text();
        EXPECT_EQ(stderr_text(), "");
    }
}

// Preview runs the show in a window at the panel's speed, follows the
// slider, ends when pressed again, comes up again when its window closes,
// and ends with the panel.
TEST_F(ConfigPanel, PreviewRunsTheShowAtThePanelsSpeedAndEndsWithThePanel) {
    write_settings("int32 Rots = 3\n");
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    auto show = [this] {
        const auto c = children_of(pid_);
        return c.size() == 1 ? c.front() : std::pair<pid_t, std::string>{-1, ""};
    };
    // (xdotool gives up on a window that goes while it looks: tried again.)
    auto shown = [this] {
        return wait_for(
            [this] { return on_display("xdotool search --sync --onlyvisible --name '^Quindle 2.0$' 2>/dev/null") == 0; });
    };
    const std::string program = std::string(QUINDLE_PROGRAM) + " --window --geometry 640x480 --rots ";

    ASSERT_EQ(keys("alt+p"), 0);
    ASSERT_TRUE(wait_for([&] { return show().first > 0; })) << stderr_text();
    EXPECT_EQ(show().second, program + "3");
    EXPECT_TRUE(shown()) << "the show's window is up";

    // A new speed: the preview starts again at it.  (The mnemonic left the
    // focus on Preview, the last button in the Tab order: back to the
    // slider past Close.)
    const pid_t first = show().first;
    ASSERT_EQ(keys("shift+Tab shift+Tab End"), 0);
    EXPECT_TRUE(wait_for([&] { return show().second == program + "10"; })) << show().second;
    EXPECT_NE(show().first, first);
    EXPECT_TRUE(wait_for([&] { return kill(first, 0) != 0; })) << "the first show ended and was reaped";

    // Pressed again: the show ends and is reaped at once.
    const pid_t second = show().first;
    ASSERT_EQ(keys("alt+p"), 0);
    EXPECT_TRUE(wait_for([&] { return children_of(pid_).empty() && kill(second, 0) != 0; }));

    // Its window closed by the user: the button comes up, so that the next
    // press starts a show again.
    ASSERT_EQ(keys("alt+p"), 0);
    ASSERT_TRUE(wait_for([&] { return show().first > 0; }));
    ASSERT_TRUE(shown());
    {
        std::string id;
        wait_for([&] {
            id = first_line_of("DISPLAY=" + x_.name() +
                               " timeout 10 xdotool search --sync --onlyvisible --name '^Quindle 2.0$' 2>/dev/null");
            return !id.empty();
        });
        ASSERT_FALSE(id.empty());
        Display* d = XOpenDisplay(x_.name().c_str());
        ASSERT_NE(d, nullptr);
        send_wm_delete(d, Window(std::stoul(id)));
        XCloseDisplay(d);
    }
    EXPECT_TRUE(wait_for([&] { return children_of(pid_).empty(); }));
    ASSERT_EQ(keys("alt+p"), 0);
    ASSERT_TRUE(wait_for([&] { return show().first > 0; })) << "pressed once, the button starts a show again";

    // The panel closes: the show ends with it.
    const pid_t last = show().first;
    ASSERT_EQ(keys("ctrl+q"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
    EXPECT_NE(kill(last, 0), 0) << "the preview outlived the panel";
    EXPECT_EQ(stderr_text(), "");
}

// Under LANGUAGE=de the panel and the program's messages are German; the
// English texts stay as they are without it.
TEST_F(ConfigPanel, SpeaksGermanUnderLanguageDe) {
    env_ = {{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
    start();
    const std::string cmd = "DISPLAY=" + x_.name() + " timeout 10 xdotool search --sync --name '^Quindle-Einstellungen$'";
    std::string id;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[64] = "";
        if (fgets(line, sizeof line, p)) id = line;
        pclose(p);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    ASSERT_FALSE(id.empty()) << "no window with the German title: " << stderr_text();
    ASSERT_EQ(on_display("xdotool windowfocus --sync " + id + " key ctrl+w"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();

    struct Case {
        const char* language;  // nullptr: LANGUAGE unset
        const char* option;
        const char* line;
    };
    const Case cases[] = {
        {"de", "--rots=11",
         "quindle: ungültiger Wert \"11\" für --rots: erwartet wird eine ganze Zahl von 1 bis 10 "
         "(siehe quindle --help)\n"},
        {"de", "--bogus", "quindle: unbekannte Option \"--bogus\": erwartet wird eine der Optionen von --help "
                          "(siehe quindle --help)\n"},
        {"fr", "--rots=11",
         "quindle: valeur incorrecte \"11\" pour --rots : attendu un nombre entier de 1 à 10 "
         "(voir quindle --help)\n"},
        {nullptr, "--rots=11",
         "quindle: bad value \"11\" for --rots: expected a whole number from 1 to 10 (see quindle --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "unset");
        env_ = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
        if (c.language) env_.push_back({"LANGUAGE", c.language});
        else env_.push_back({"LANGUAGE", ""});
        start(nullptr, c.option);
        EXPECT_EQ(exit_status(), 2);
        EXPECT_EQ(stderr_text(), c.line);
    }
}

TEST_F(ConfigPanel, NoDisplayGivesAMessageNamingIt) {
    start(":9999");
    EXPECT_EQ(exit_status(), 1);
    std::string err = stderr_text();
    EXPECT_NE(err.find(":9999"), std::string::npos) << err;
    EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
}

// What a screen reader reads of the panel, in English and German: the
// slider and the minutes named by the labels beside them, the minutes in
// the plural form their number takes, before and after a change.
TEST_F(ConfigPanel, ScreenReadersHearTheLabelsAndTheMinutesInTheirPluralForm) {
    struct Case {
        const char* language;
        const char* title;
        const char* slider;
        const char* one;  // the minutes' name and the text after them at 1, then at 2
        const char* after_one;
        const char* two;
        const char* after_two;
    };
    const Case cases[] = {
        {"", "Quindle settings", "Rotation speed", "after 1 minute", "minute", "after 2 minutes", "minutes"},
        {"de", "Quindle-Einstellungen", "Drehgeschwindigkeit", "nach 1 Minute", "Minute", "nach 2 Minuten", "Minuten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        env_ = {{"LANGUAGE", c.language}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
        std::error_code ec;
        fs::remove_all(config_home_, ec);
        fs::create_directories(config_home_ + "/quindle");
        std::ofstream(config_home_ + "/quindle/idle") << "int32 IdleMinutes = 1\n";
        start();
        const std::string id = first_line_of("DISPLAY=" + x_.name() + " timeout 30 xdotool search --sync --name '^" +
                                             c.title + "$'");
        ASSERT_FALSE(id.empty()) << stderr_text();

        // The text that follows the minutes, as read.
        auto after_minutes = [](const std::vector<Accessible>& tree) {
            for (size_t i = 0; i + 1 < tree.size(); ++i)
                if (tree[i].role == "spin button" && tree[i + 1].role == "label") return tree[i + 1].text;
            return std::string();
        };
        std::vector<Accessible> tree = accessible_tree(x_.name(), bus_->address(), c.title);
        const Accessible* slider = find_accessible(tree, "slider", c.slider);
        ASSERT_NE(slider, nullptr) << describe(tree);
        EXPECT_EQ(slider->labelled_by, c.slider);
        const Accessible* minutes = find_accessible(tree, "spin button", c.one);
        ASSERT_NE(minutes, nullptr) << describe(tree);
        EXPECT_EQ(minutes->value, "1");
        EXPECT_EQ(after_minutes(tree), c.after_one) << describe(tree);

        // From the slider past Close, Preview and the switch to the
        // minutes, one up.
        ASSERT_EQ(on_display("xdotool windowfocus --sync " + id + " key --delay 50 Tab Tab Tab Tab Up"), 0);
        wait_for(
            [&] {
                tree = accessible_tree(x_.name(), bus_->address(), c.title);
                return find_accessible(tree, "spin button", c.two) != nullptr;
            },
            60);
        minutes = find_accessible(tree, "spin button", c.two);
        ASSERT_NE(minutes, nullptr) << describe(tree);
        EXPECT_EQ(minutes->value, "2");
        EXPECT_EQ(after_minutes(tree), c.after_two) << describe(tree);
        ASSERT_EQ(on_display("xdotool windowfocus --sync " + id + " key ctrl+w"), 0);
        EXPECT_EQ(exit_status(), 0) << stderr_text();
    }
}

// The panel's windows are told from the show's: the panel's WM_CLASS is
// that of its own desktop entry (quindle-settings.desktop, whose name is
// the panel's Wayland app id), the show keeps the launcher's.
TEST_F(ConfigPanel, ThePanelHasTheWindowClassOfItsOwnDesktopEntry) {
    auto startup_class = [](const std::string& entry) {
        const std::string text = read_text(std::string(QUINDLE_SOURCE_DIR) + "/data/" + entry);
        const std::string key = "\nStartupWMClass=";
        const auto at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find('\n', at + 1) - at - key.size());
    };
    const std::string panel_class = startup_class("quindle-settings.desktop.in");
    ASSERT_EQ(panel_class, "Quindle-settings");
    EXPECT_NE(panel_class, startup_class("quindle.desktop.in"));
    start();
    ASSERT_FALSE(window().empty()) << stderr_text();
    EXPECT_EQ(first_line_of("DISPLAY=" + x_.name() + " xprop -id " + window() + " WM_CLASS"),
              "WM_CLASS(STRING) = \"quindle-settings\", \"" + panel_class + "\"");
    ASSERT_EQ(keys("Escape"), 0);
    EXPECT_EQ(exit_status(), 0) << stderr_text();
}

}  // namespace
