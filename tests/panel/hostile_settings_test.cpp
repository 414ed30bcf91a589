// quindle with something hostile at its settings path -- a FIFO, links to
// character devices, a folder, a socket, 80,000 fields, a file one byte over
// the cap -- in each of --fullscreen, --root and --config, on a private X
// server (the panel on a session bus of its own): the show or panel comes up
// on the defaults with at most one line, SIGTERM ends it at once with
// status 0, no grab is left behind and the thing at the path is as it was.
#include <gtest/gtest.h>

#include "session.h"
#include "session_bus.h"
#include "settings_files.h"
#include "settings_folder.h"

#include <X11/Xlib.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What is at a path, to tell afterwards that nothing there changed: the
// node itself (not what a link names), the link's text and a regular
// file's bytes.
struct Fingerprint {
    bool exists = false;
    mode_t mode = 0;
    ino_t ino = 0;
    dev_t rdev = 0;
    std::string link, bytes;
    bool operator==(const Fingerprint& o) const {
        return exists == o.exists && mode == o.mode && ino == o.ino && rdev == o.rdev && link == o.link &&
               bytes == o.bytes;
    }
};

Fingerprint fingerprint(const std::string& path) {
    Fingerprint f;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.mode = st.st_mode;
    f.ino = st.st_ino;
    f.rdev = st.st_rdev;
    if (S_ISLNK(st.st_mode)) f.link = fs::read_symlink(path).string();
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        f.bytes = s.str();
    }
    return f;
}

// Things to put at the settings path.  `lines`: how many lines the program
// prints about it on standard error.
struct Hostile {
    const char* name;
    void (*make)(const std::string& path);
    int lines;
    const char* needs;  // a path that must exist for the case, or null
};

const Hostile kHostile[] = {
    {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 1, nullptr},
    {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, 1, "/dev/zero"},
    {"link to /dev/tty", [](const std::string& p) { fs::create_symlink("/dev/tty", p); }, 1, "/dev/tty"},
    {"folder", [](const std::string& p) { fs::create_directory(p); }, 1, nullptr},
    {"socket", [](const std::string& p) { ASSERT_TRUE(make_socket_file(p)); }, 1, nullptr},
    {"80,000 fields", [](const std::string& p) { std::ofstream(p, std::ios::binary) << many_fields_text(80000); },
     0, nullptr},
    {"one byte over the cap",
     [](const std::string& p) { std::ofstream(p, std::ios::binary) << "#" << std::string(1 << 20, 'x'); }, 1,
     nullptr},
};

// How the program is run, and how the test knows it is up.
struct Mode {
    const char* flag;
    bool panel;
};
const Mode kModes[] = {{"--fullscreen", false}, {"--root", false}, {"--config", true}};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.flag; }

// Each case's settings are below a folder of its own in the test's.
class HostileSettings : public SettingsFolderOf<::testing::TestWithParam<Mode>> {};

TEST_P(HostileSettings, ComesUpOnTheDefaultsEndsOnSigtermAndLeavesThePathAlone) {
    const Mode mode = GetParam();
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.name);
        if (h.needs && access(h.needs, F_OK) != 0) continue;
        const std::string config = dir_ + "/" + std::to_string(&h - kHostile);
        const std::string path = config + "/quindle/settings";
        fs::create_directories(fs::path(path).parent_path());
        h.make(path);
        const Fingerprint before = fingerprint(path);
        ASSERT_TRUE(before.exists);

        Session s(640, 480);
        ASSERT_TRUE(s.ok());
        std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config}};
        // The panel gets a session bus of its own, which ends what it
        // starts there.
        std::optional<PrivateSessionBus> bus;
        if (mode.panel) {
            bus.emplace(s.display_name());
            ASSERT_TRUE(bus->ok());
            env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
        }
        auto q = s.run({mode.flag}, env);
        if (mode.panel) {
            ASSERT_TRUE(wait_until([&] { return s.find_named("Quindle settings") != 0; }, 30s)) << q->err();
        } else {
            if (std::string(mode.flag) == "--fullscreen") {
                ASSERT_TRUE(wait_until([&] { return s.find_override_redirect() != 0; }, 30s)) << q->err();
            }
            ASSERT_TRUE(wait_for_cube(s, 0, std::string("hostile_") + (mode.flag + 2))) << q->err();
        }
        EXPECT_TRUE(q->running());

        EXPECT_LE(q->signal_and_wait(SIGTERM, 5s), kSignalBound);
        ASSERT_FALSE(q->running());
        EXPECT_TRUE(q->exited()) << "ended by signal " << q->term_signal();
        EXPECT_EQ(q->status(), 0) << q->err();
        const std::string err = q->err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), h.lines) << err;
        if (h.lines) {
            EXPECT_NE(err.find(path), std::string::npos) << err;
        }
        // The server frees a grab when the client's connection goes; give
        // it the time to see the connection end.
        EXPECT_TRUE(wait_until([&] { return s.can_grab(); }, 10s)) << "a grab was left behind";
        EXPECT_TRUE(fingerprint(path) == before) << "the settings path was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileSettings, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& item) {
                             return std::string(item.param.flag + 2);  // "fullscreen", "root", "config"
                         });

}  // namespace
