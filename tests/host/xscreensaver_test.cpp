// quindle under a real XScreenSaver daemon on a private X server, as a user
// sets it up: a `GL: quindle --root ...` line in ~/.xscreensaver, the daemon
// started by an unprivileged user (nobody, when the test runs as root:
// XScreenSaver refuses to run as root), xscreensaver-command -activate
// shows the cube, -deactivate ends the hack, -exit ends the daemon and no
// process is left.  The speed the daemon's hack gets is its command line's
// (what the settings dialog wrote), whatever the stored setting says.
#include <gtest/gtest.h>

#include "daemon.h"
#include "session.h"

#include <csignal>
#include <fstream>
#include <pwd.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDaemon = "/usr/bin/xscreensaver";
constexpr const char* kCommand = "/usr/bin/xscreensaver-command";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Whether the user `who` (null: this one) may run `program`.
bool runs_as(const passwd* who, const std::string& program) {
    if (!who) return access(program.c_str(), X_OK) == 0;
    const int status = run_in_child([&] {
        return setgid(who->pw_gid) == 0 && setuid(who->pw_uid) == 0 && access(program.c_str(), X_OK) == 0 ? 0 : 1;
    }).status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private server and an XScreenSaver daemon on it, started by start().
class XScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kDaemon, X_OK) != 0 || access(kCommand, X_OK) != 0)
            GTEST_SKIP() << "XScreenSaver is not installed (scripts/test installs xscreensaver and xscreensaver-gl)";
        if (geteuid() == 0) {
            nobody_ = getpwnam("nobody");
            ASSERT_NE(nobody_, nullptr);
        }
        ASSERT_TRUE(s_.ok());
        char home_template[] = "/tmp/quindle-xscreensaver-XXXXXX";
        ASSERT_NE(mkdtemp(home_template), nullptr);
        home_ = home_template;
        reaper_.folder = home_;
    }

    // Starts the daemon with `hack` (the program and its arguments) as its
    // one program and, when `stored` is given, that settings file in the
    // home folder's ~/.config/quindle; true once the daemon answers.
    bool start(const std::string& hack, const std::string& stored = "") {
        std::ofstream(home_ / ".xscreensaver") << "mode:\tone\n"
                                                  "selected:\t0\n"
                                                  "lock:\tFalse\n"
                                                  "splash:\tFalse\n"
                                                  "fade:\tFalse\n"
                                                  "unfade:\tFalse\n"
                                                  "timeout:\t1:00:00\n"
                                                  "programs:\tGL: "
                                               << hack << " \\n\n";
        std::vector<fs::path> owned = {home_, home_ / ".xscreensaver"};
        if (!stored.empty()) {
            fs::create_directories(home_ / ".config/quindle");
            std::ofstream(home_ / ".config/quindle/settings") << stored;
            owned.insert(owned.end(), {home_ / ".config", home_ / ".config/quindle", home_ / ".config/quindle/settings"});
        }
        if (nobody_)
            for (const fs::path& p : owned)
                if (chown(p.c_str(), nobody_->pw_uid, nobody_->pw_gid) != 0) return false;

        // The daemon, as nobody when we are root; the mark in its
        // environment (which the hacks inherit) tells its processes from
        // any other.
        const std::map<std::string, std::string> env{
            {"DISPLAY", s_.display_name()}, {"HOME", home_.string()}, {"XSCREENSAVER_WINDOW", ""},
            {"XDG_CONFIG_HOME", ""}, {mark_.substr(0, mark_.find('=')), mark_.substr(mark_.find('=') + 1)}};
        daemon_ = nobody_ ? std::make_unique<Child>(kSetpriv,
                                                    std::vector<std::string>{"--reuid=nobody", "--regid=" +
                                                                             std::to_string(nobody_->pw_gid),
                                                                             "--clear-groups", "--", kDaemon,
                                                                             "-no-splash"},
                                                    env)
                          : std::make_unique<Child>(kDaemon, std::vector<std::string>{"-no-splash"}, env);
        // The daemon answers once it is up.
        return wait_until([&] { return command("-version"); }, 30s, 200ms);
    }

    bool command(const char* what) {
        Child c(kCommand, {what}, {{"DISPLAY", s_.display_name()}});
        return c.wait(20s) && c.exited() && c.status() == 0;
    }

    Session s_{1024, 768};
    const passwd* nobody_ = nullptr;
    const std::string mark_ = "QUINDLE_XSCREENSAVER_TEST=" + std::to_string(getpid());
    fs::path home_;
    std::unique_ptr<Child> daemon_;
    // Whatever way the test ends, nothing of the daemon's stays behind.
    Reaper reaper_{mark_, {}, {}};
};

TEST_F(XScreenSaverTest, DaemonRunsTheHackShowsTheCubeAndEndsIt) {
    const std::string program = quindle_program();
    if (!runs_as(nobody_, program))
        GTEST_SKIP() << "user nobody cannot run " << program << " (a build under a private folder)";
    ASSERT_TRUE(start(program + " --root --fps")) << daemon_->err();

    ASSERT_TRUE(command("-activate"));
    std::vector<pid_t> running;
    ASSERT_TRUE(wait_until([&] { return !(running = processes_running(program, mark_)).empty(); }, 30s, 50ms))
        << "the daemon started no quindle: " << daemon_->err();
    EXPECT_EQ(running.size(), 1u);
    EXPECT_EQ(command_line(running[0]), program + " --root --fps");
    EXPECT_TRUE(wait_for_cube(s_, 0, "xscreensaver_cube", 30s)) << daemon_->err();

    // Deactivating ends the hack (XScreenSaver sends SIGTERM).
    ASSERT_TRUE(command("-deactivate"));
    EXPECT_TRUE(wait_until([&] { return processes_running(program, mark_).empty(); }, 20s, 50ms)) << "quindle still runs";

    ASSERT_TRUE(command("-exit"));
    EXPECT_TRUE(daemon_->wait(20s)) << "the daemon did not exit";
    EXPECT_TRUE(wait_until([&] { return marked_processes(mark_).empty(); }, 20s, 50ms))
        << marked_processes(mark_).size() << " processes of the daemon's left";
}

// The settings dialog puts --rots on the hack's command line, or leaves it
// off at its slider's default, 6: the daemon's hack runs at that speed
// although the stored setting says 2.  The probe module prints the "Rots"
// it is handed; the hack's output goes to the daemon's.
struct SpeedCase {
    const char* name;
    const char* arguments;
    const char* rots;
};

// For the names of the cases.
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class XScreenSaverSpeed : public XScreenSaverTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(XScreenSaverSpeed, DialogsSpeedWinsOverTheStoredOne) {
    ProgramCopy probe(probe_module_file());
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(start(probe.path().string() + " --root" + GetParam().arguments, "int32 Rots = 2\n"))
        << daemon_->err();
    ASSERT_TRUE(command("-activate"));
    const std::regex line("(^|\n)Rots [^\n]*\n");
    ASSERT_TRUE(wait_until([&] { return std::regex_search(daemon_->out(), line); }, 30s, 50ms))
        << "no speed from the probe: " << daemon_->out() << daemon_->err();
    const std::string out = daemon_->out();
    int lines = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it, ++lines)
        EXPECT_EQ((*it)[0].str().substr((*it)[1].length()), std::string("Rots ") + GetParam().rots + "\n");
    EXPECT_GE(lines, 1);
    ASSERT_TRUE(command("-exit"));
    EXPECT_TRUE(daemon_->wait(20s)) << "the daemon did not exit";
}

INSTANTIATE_TEST_SUITE_P(Dialog, XScreenSaverSpeed,
                         ::testing::Values(SpeedCase{"SliderAtItsDefault", "", "6"},
                                           SpeedCase{"Rots3", " --rots 3", "3"},
                                           SpeedCase{"Rots10OneDash", " -rots 10", "10"}),
                         [](const ::testing::TestParamInfo<SpeedCase>& item) { return item.param.name; });

}  // namespace
