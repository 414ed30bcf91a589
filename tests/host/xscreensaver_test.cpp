// quindle under a real XScreenSaver daemon on a private X server, as a user
// sets it up: `GL: quindle --root --fps` in ~/.xscreensaver, the daemon
// started by an unprivileged user (nobody, when the test runs as root:
// XScreenSaver refuses to run as root), xscreensaver-command -activate
// shows the cube, -deactivate ends the hack, -exit ends the daemon and no
// process is left.
#include <gtest/gtest.h>

#include "session.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <pwd.h>
#include <sys/wait.h>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDaemon = "/usr/bin/xscreensaver";
constexpr const char* kCommand = "/usr/bin/xscreensaver-command";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The live processes (not zombies) whose environment holds `mark`.
std::vector<pid_t> marked_processes(const std::string& mark) {
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environ = read_text(e.path() / "environ");
        if (environ.find(mark) == std::string::npos) continue;
        // /proc/PID/stat: "pid (comm) S ..."; a zombie has ended.
        const std::string stat = read_text(e.path() / "stat");
        const std::string::size_type close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        out.push_back(pid_t(std::stol(name)));
    }
    return out;
}

// The marked processes that run the program `program`.
std::vector<pid_t> hacks(const std::string& mark, const std::string& program) {
    std::vector<pid_t> out;
    for (pid_t pid : marked_processes(mark)) {
        const std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
        if (cmdline.compare(0, program.size() + 1, program + '\0') == 0) out.push_back(pid);
    }
    return out;
}

TEST(XScreenSaverTest, DaemonRunsTheHackShowsTheCubeAndEndsIt) {
    if (access(kDaemon, X_OK) != 0 || access(kCommand, X_OK) != 0)
        GTEST_SKIP() << "XScreenSaver is not installed (scripts/test installs xscreensaver and xscreensaver-gl)";
    const bool as_root = geteuid() == 0;
    const passwd* nobody = getpwnam("nobody");
    if (as_root) {
        ASSERT_NE(nobody, nullptr);
    }
    const std::string program = quindle_program();
    if (as_root) {
        // The daemon's user must reach the build's program.
        pid_t pid = fork();
        if (pid == 0) _exit(setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 &&
                            access(program.c_str(), X_OK) == 0 ? 0 : 1);
        int status = 1;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            GTEST_SKIP() << "user nobody cannot run " << program << " (a build under a private folder)";
    }

    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    const std::string mark = "QUINDLE_XSCREENSAVER_TEST=" + std::to_string(getpid());
    char home_template[] = "/tmp/quindle-xscreensaver-XXXXXX";
    ASSERT_NE(mkdtemp(home_template), nullptr);
    const fs::path home = home_template;
    std::ofstream(home / ".xscreensaver") << "mode:\tone\n"
                                             "selected:\t0\n"
                                             "lock:\tFalse\n"
                                             "splash:\tFalse\n"
                                             "fade:\tFalse\n"
                                             "unfade:\tFalse\n"
                                             "timeout:\t1:00:00\n"
                                             "programs:\tGL: "
                                          << program << " --root --fps \\n\n";
    if (as_root) {
        for (const fs::path& p : {home, home / ".xscreensaver"})
            ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << p;
    }

    // The daemon, as nobody when we are root; the mark in its environment
    // (which the hacks inherit) tells its processes from any other.
    std::map<std::string, std::string> env{{"DISPLAY", s.display_name()}, {"HOME", home.string()},
                                           {"XSCREENSAVER_WINDOW", ""}, {"XDG_CONFIG_HOME", ""},
                                           {mark.substr(0, mark.find('=')), mark.substr(mark.find('=') + 1)}};
    std::unique_ptr<Child> daemon =
        as_root ? std::make_unique<Child>(kSetpriv,
                                          std::vector<std::string>{"--reuid=nobody", "--regid=" +
                                                                   std::to_string(nobody->pw_gid),
                                                                   "--clear-groups", "--", kDaemon, "-no-splash"},
                                          env)
                : std::make_unique<Child>(kDaemon, std::vector<std::string>{"-no-splash"}, env);
    // Whatever way the test ends, nothing of the daemon's stays behind.
    struct Reaper {
        std::string mark;
        fs::path home;
        ~Reaper() {
            for (int sig : {SIGTERM, SIGKILL}) {
                for (pid_t pid : marked_processes(mark)) kill(pid, sig);
                wait_until([&] { return marked_processes(mark).empty(); }, 5s);
            }
            std::error_code ec;
            fs::remove_all(home, ec);
        }
    } reaper{mark, home};
    auto command = [&](const char* what) {
        Child c(kCommand, {what}, {{"DISPLAY", s.display_name()}});
        return c.wait(20s) && c.exited() && c.status() == 0;
    };
    // The daemon answers once it is up.
    ASSERT_TRUE(wait_until([&] { return command("-version"); }, 30s, 200ms)) << daemon->err();

    ASSERT_TRUE(command("-activate"));
    std::vector<pid_t> running;
    ASSERT_TRUE(wait_until([&] { return !(running = hacks(mark, program)).empty(); }, 30s))
        << "the daemon started no quindle: " << daemon->err();
    EXPECT_EQ(running.size(), 1u);
    const std::string cmdline = read_text("/proc/" + std::to_string(running[0]) + "/cmdline");
    EXPECT_NE(cmdline.find(std::string("--root") + '\0' + "--fps"), std::string::npos);
    EXPECT_TRUE(wait_for_cube(s, 0, "xscreensaver_cube", 30s)) << daemon->err();

    // Deactivating ends the hack (XScreenSaver sends SIGTERM).
    ASSERT_TRUE(command("-deactivate"));
    EXPECT_TRUE(wait_until([&] { return hacks(mark, program).empty(); }, 20s)) << "quindle still runs";

    ASSERT_TRUE(command("-exit"));
    EXPECT_TRUE(daemon->wait(20s)) << "the daemon did not exit";
    EXPECT_TRUE(wait_until([&] { return marked_processes(mark).empty(); }, 20s))
        << marked_processes(mark).size() << " processes of the daemon's left";
}

}  // namespace
