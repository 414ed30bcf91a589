// quindle under the other screen savers that hand a hack a window in
// $XSCREENSAVER_WINDOW, run for real on a private X server: MATE's screen
// saver (in a D-Bus session of its own, its theme chosen with gsettings,
// started with mate-screensaver-command --activate) and xsecurelock (with
// XSECURELOCK_SAVER).  Neither has a dialog that puts --rots on the
// command line, so the stored setting counts; MATE finds quindle through
// the installed entry's absolute Exec and shows the cube.
#include <gtest/gtest.h>

#include "daemon.h"
#include "session.h"

#include <csignal>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The folder XScreenSaver's hacks are installed in, one of those MATE's
// screen saver runs hacks from.
const fs::path kHackFolder = "/usr/libexec/xscreensaver";

// Whether every one of the programs is there to run.
bool installed(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
        if (access(p, X_OK) != 0) return false;
    return true;
}

// The "Rots ..." lines a probe printed in `out`, each without its newline.
std::vector<std::string> speeds(const std::string& out) {
    std::vector<std::string> lines;
    const std::regex line("(^|\n)(Rots [^\n]*)\n");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) lines.push_back((*it)[2]);
    return lines;
}

// A temporary folder, removed with everything in it.
struct TempFolder {
    TempFolder() {
        char templ[] = "/tmp/quindle-savers-XXXXXX";
        if (mkdtemp(templ)) path = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

// The staged entry, the home folder with the stored speed 2, and MATE's
// screen saver run in a private mount namespace where kHackFolder is a
// folder of the test's own whose quindle is the program under test.
class MateScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed({"/usr/bin/mate-screensaver", "/usr/bin/mate-screensaver-command", "/usr/bin/gsettings",
                        "/usr/bin/dbus-run-session", "/usr/bin/unshare"}))
            GTEST_SKIP() << "MATE's screen saver is not installed (mate-screensaver, dbus)";
        // The hack folder can only be replaced for MATE in a mount
        // namespace of its own: as root, or as a user mapped to root.
        unshare_ = {"--mount", "--propagation", "private"};
        if (geteuid() != 0) unshare_.insert(unshare_.begin(), "--map-root-user");
        {
            std::vector<std::string> args = unshare_;
            args.insert(args.end(), {"--", "/bin/sh", "-c", "mount --bind /tmp " + kHackFolder.string()});
            Child probe("/usr/bin/unshare", args);
            if (!probe.wait(30s) || !probe.exited() || probe.status() != 0)
                GTEST_SKIP() << "no private mount namespace here: " << probe.err();
        }
        ASSERT_TRUE(s_.ok());
        ASSERT_FALSE(tmp_.path.empty());

        // The entry as the package installs it: a staged install for /usr.
        const fs::path stage = tmp_.path / "stage";
        Child install(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", "/usr"}, {{"DESTDIR", stage.string()}});
        ASSERT_TRUE(install.wait(120s) && install.exited() && install.status() == 0) << install.out() << install.err();
        data_ = stage / "usr/share";
        const std::string entry = read_text(data_ / "applications/screensavers/quindle.desktop");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nExec=([^ \n]+)([^\n]*)\n"))) << entry;
        exec_ = m[1];
        EXPECT_EQ(fs::path(exec_).parent_path(), kHackFolder) << "MATE runs hacks only from its hack folders";
        EXPECT_EQ(m[2].str(), " --root");

        home_ = tmp_.path / "home";
        fs::create_directories(home_ / ".config/quindle");
        std::ofstream(home_ / ".config/quindle/settings") << "int32 Rots = 2\n";
        fs::create_directories(tmp_.path / "runtime");
        fs::permissions(tmp_.path / "runtime", fs::perms::owner_all);
        fs::create_directories(tmp_.path / "hacks");
        std::ofstream(tmp_.path / "session.sh") << R"(#!/bin/sh
# The hack folder of the test in place of XScreenSaver's, for this
# namespace only; then a D-Bus session with MATE's screen saver, its one
# theme Quindle, activated until the test asks it to exit.
mount --bind "$QUINDLE_HACKS" /usr/libexec/xscreensaver || exit 90
exec dbus-run-session -- sh -c '
gsettings set org.mate.screensaver mode single &&
gsettings set org.mate.screensaver themes "[\"screensavers-quindle\"]" &&
gsettings set org.mate.screensaver lock-enabled false || exit 91
mate-screensaver --no-daemon &
daemon=$!
until mate-screensaver-command --query >/dev/null 2>&1; do
  kill -0 $daemon 2>/dev/null || exit 92
  sleep 0.1
done
mate-screensaver-command --activate || exit 93
until [ -e "$QUINDLE_STOP" ]; do sleep 0.1; done
mate-screensaver-command --exit
wait $daemon
'
)";
    }

    // Runs MATE's screen saver with `program` as the hack folder's quindle.
    std::unique_ptr<Child> run(const fs::path& program) {
        fs::create_symlink(program, tmp_.path / "hacks/quindle");
        std::vector<std::string> args = unshare_;
        args.insert(args.end(), {"--", "/bin/sh", (tmp_.path / "session.sh").string()});
        return std::make_unique<Child>(
            "/usr/bin/unshare", args,
            std::map<std::string, std::string>{
                {"DISPLAY", s_.display_name()}, {"HOME", home_.string()},
                {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                {"XDG_RUNTIME_DIR", (tmp_.path / "runtime").string()},
                {"XDG_DATA_DIRS", data_.string() + ":/usr/share"}, {"XDG_CURRENT_DESKTOP", "MATE"},
                {"XSCREENSAVER_WINDOW", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""},
                {"QUINDLE_HACKS", (tmp_.path / "hacks").string()}, {"QUINDLE_STOP", stop_file().string()},
                {mark_.substr(0, mark_.find('=')), mark_.substr(mark_.find('=') + 1)}});
    }

    // Asks the session to end MATE's screen saver; true when all of it
    // ended.
    bool stop(Child& session) {
        std::ofstream(stop_file()) << "stop\n";
        return session.wait(60s);
    }

    fs::path stop_file() const { return tmp_.path / "stop"; }

    Session s_{640, 480};
    TempFolder tmp_;
    std::vector<std::string> unshare_;
    fs::path data_, home_;
    std::string exec_;
    const std::string mark_ = "QUINDLE_MATE_TEST=" + std::to_string(getpid());
};

TEST_F(MateScreenSaver, StoredSpeedIsUsed) {
    ProgramCopy probe(probe_module_file());
    ASSERT_TRUE(probe.ok());
    // MATE gives its hacks an environment of its own, without the mark.
    Reaper reaper{mark_, {probe.path()}, {}};
    std::unique_ptr<Child> session = run(probe.path());
    ASSERT_TRUE(wait_until([&] { return !speeds(session->out()).empty() || session->wait(0ms); }, 60s))
        << session->out() << session->err();
    EXPECT_EQ(speeds(session->out()), std::vector<std::string>{"Rots 2"}) << session->err();
    EXPECT_TRUE(stop(*session)) << session->err();
    EXPECT_EQ(session->exited() ? session->status() : -1, 0) << session->err();
    EXPECT_TRUE(wait_until([&] { return processes_executing(probe.path()).empty(); }, 20s))
        << "the hack outlived MATE's screen saver";
}

TEST_F(MateScreenSaver, ShowsTheCubeThroughTheEntrysAbsoluteExec) {
    ProgramCopy show(quindle_module_file());
    ASSERT_TRUE(show.ok());
    Reaper reaper{mark_, {show.path()}, {}};
    std::unique_ptr<Child> session = run(show.path());
    std::vector<pid_t> hacks;
    ASSERT_TRUE(wait_until([&] { return !(hacks = processes_executing(show.path())).empty() || session->wait(0ms); },
                           60s))
        << session->out() << session->err();
    ASSERT_EQ(hacks.size(), 1u);
    EXPECT_EQ(command_line(hacks[0]), exec_ + " --root");
    EXPECT_TRUE(wait_for_cube(s_, 0, "mate_cube", 60s)) << session->err();
    EXPECT_TRUE(stop(*session)) << session->err();
    EXPECT_TRUE(wait_until([&] { return processes_executing(show.path()).empty(); }, 20s))
        << "the hack outlived MATE's screen saver";
}

// xsecurelock runs $XSECURELOCK_SAVER in its saver window (with -root) and
// passes it the environment; SIGTERM ends the locker and its saver.
class XSecureLock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed({"/usr/bin/xsecurelock"})) GTEST_SKIP() << "xsecurelock is not installed";
        ASSERT_TRUE(s_.ok());
        ASSERT_FALSE(tmp_.path.empty());
        fs::create_directories(tmp_.path / "config/quindle");
        std::ofstream(tmp_.path / "config/quindle/settings") << "int32 Rots = 2\n";
    }

    std::unique_ptr<Child> run(const fs::path& saver) {
        return std::make_unique<Child>(
            "/usr/bin/xsecurelock", std::vector<std::string>{},
            std::map<std::string, std::string>{
                {"DISPLAY", s_.display_name()}, {"HOME", tmp_.path.string()},
                {"XDG_CONFIG_HOME", (tmp_.path / "config").string()}, {"XSCREENSAVER_WINDOW", ""},
                {"XSECURELOCK_SAVER", saver.string()},
                {mark_.substr(0, mark_.find('=')), mark_.substr(mark_.find('=') + 1)}});
    }

    Session s_{640, 480};
    TempFolder tmp_;
    const std::string mark_ = "QUINDLE_XSECURELOCK_TEST=" + std::to_string(getpid());
};

TEST_F(XSecureLock, StoredSpeedIsUsedAndTheCubeShows) {
    struct Case {
        const char* name;
        std::string module;
        bool probe;  // prints its speed; else the real module, which draws
    };
    const Case cases[] = {{"the probe", probe_module_file(), true}, {"the show", quindle_module_file(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCopy saver(c.module);
        ASSERT_TRUE(saver.ok());
        Reaper reaper{mark_, {saver.path()}, {}};
        std::unique_ptr<Child> locker = run(saver.path());
        std::vector<pid_t> hacks;
        ASSERT_TRUE(wait_until([&] { return !(hacks = processes_executing(saver.path())).empty() || locker->wait(0ms); },
                               60s))
            << locker->err();
        ASSERT_FALSE(hacks.empty()) << "xsecurelock ended: " << locker->err();
        EXPECT_EQ(command_line(hacks[0]), saver.path().string() + " -root");
        if (c.probe) {
            ASSERT_TRUE(wait_until([&] { return !speeds(locker->out()).empty() || locker->wait(0ms); }, 60s))
                << locker->err();
            EXPECT_EQ(speeds(locker->out()), std::vector<std::string>{"Rots 2"}) << locker->err();
        } else {
            EXPECT_TRUE(wait_for_cube(s_, 0, "xsecurelock_cube", 60s)) << locker->err();
        }
        EXPECT_LE(locker->signal_and_wait(SIGTERM, 20s), 20s) << "xsecurelock did not end on SIGTERM";
        EXPECT_TRUE(wait_until([&] { return marked_processes(mark_).empty(); }, 20s))
            << marked_processes(mark_).size() << " processes of the locker's left";
    }
}

}  // namespace
