// The program's first contact with a Wayland compositor that is not there
// or will not talk: every failure is one printable line saying why, with
// status 1, and a server that accepts but never gives a usable answer is
// given up on within the program's bound.  No compositor is needed: the
// sockets are the test's own.
#include <gtest/gtest.h>

#include "child.h"
#include "fake_server.h"
#include "terminal_text.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The program gives up after 5 s; this is for a machine busy twice over.
constexpr auto kEndBudget = 60s;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// A folder of the test's own, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        char templ[] = "/tmp/quindle-wlconnect-XXXXXX";
        if (mkdtemp(templ)) path_ = templ;
    }
    ~TempFolder() {
        if (!path_.empty()) (void)!std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A Unix socket bound at `path` (not listening), closed with the object.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) bound_ = true;
    }
    ~BoundSocket() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// One run of the full-screen show on Wayland, to its end.
struct Outcome {
    bool ended = false;
    int status = -1;
    std::string err;
};

// Runs the program full screen with `wayland_display` and `runtime_dir`
// ("" unsets it), as `user` when given; DISPLAY is unset so that nothing
// can fall back to X11.
Outcome run_show(const std::string& wayland_display, const std::string& runtime_dir, const TempFolder& config,
                 const passwd* user = nullptr) {
    std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", wayland_display},
                                           {"XDG_RUNTIME_DIR", runtime_dir},
                                           {"WAYLAND_SOCKET", ""},
                                           {"DISPLAY", ""},
                                           {"XDG_CONFIG_HOME", config.path()}};
    std::unique_ptr<Child> q;
    if (user) {
        q = std::make_unique<Child>(kSetpriv,
                                    std::vector<std::string>{"--reuid=" + std::to_string(user->pw_uid),
                                                             "--regid=" + std::to_string(user->pw_gid),
                                                             "--clear-groups", quindle_program(), "--fullscreen"},
                                    env);
    } else {
        q = std::make_unique<Child>(quindle_program(), std::vector<std::string>{"--fullscreen"}, env);
    }
    Outcome out;
    out.ended = q->wait(std::chrono::duration_cast<std::chrono::milliseconds>(kEndBudget));
    out.status = q->exited() ? q->status() : -1;
    out.err = q->err();
    return out;
}

// Checks the one failure line: status 1, printable, with `says` in it.
void expect_failure_line(const Outcome& out, const std::string& says) {
    ASSERT_TRUE(out.ended) << "still waiting after " << kEndBudget.count() << " s: " << out.err;
    EXPECT_EQ(out.status, 1) << out.err;
    EXPECT_EQ(one_clean_line(out.err), "") << out.err;
    EXPECT_EQ(out.err.rfind("quindle: ", 0), 0u) << out.err;
    EXPECT_NE(out.err.find(says), std::string::npos) << "expected \"" << says << "\" in: " << out.err;
}

// A runtime folder and a display name to connect to, set up by a case.
struct Place {
    std::string runtime_dir;  // "" for unset
    std::string display;
};

struct RefusalCase {
    const char* name;
    // Sets up the case in `folder`; false when it could not.
    std::function<bool(const TempFolder& folder, Place* place)> setup;
    const char* says;  // what the line must say
    bool as_other_user = false;
};

class WaylandConnect : public ::testing::Test {
protected:
    TempFolder folder_, config_;
};

// Every way the socket can be missing or refuse: one line naming why.
TEST_F(WaylandConnect, EachRefusalIsOnePrintableLineWithItsReason) {
    ASSERT_FALSE(folder_.path().empty());
    const std::string long_name(120, 'w');
    std::unique_ptr<BoundSocket> other_socket;
    const RefusalCase cases[] = {
        {"runtime folder unset",
         [](const TempFolder&, Place* p) {
             *p = {"", "wayland-quindle-test"};
             return true;
         },
         "$XDG_RUNTIME_DIR is not set"},
        {"runtime folder is a file",
         [](const TempFolder& f, Place* p) {
             const std::string file = f.path() + "/not-a-folder";
             std::ofstream(file) << "x";
             *p = {file, "wayland-0"};
             return true;
         },
         "Not a directory"},
        {"name over 108 bytes",
         [&long_name](const TempFolder& f, Place* p) {
             *p = {f.path(), long_name};
             return true;
         },
         "bytes long (expected at most 107)"},
        {"name with ESC and a newline",
         [](const TempFolder& f, Place* p) {
             *p = {f.path(), "wl-x\x1b[31mevil\nsecond line"};
             return true;
         },
         "wl-x\\x1b[31mevil\\x0asecond line"},
        {"another user's socket",
         [&other_socket](const TempFolder& f, Place* p) {
             const std::string path = f.path() + "/wayland-other";
             other_socket = std::make_unique<BoundSocket>(path);
             *p = {f.path(), "wayland-other"};
             // The folder is open to all, the socket to its owner alone;
             // when the test is not root it shuts itself out.
             return other_socket->ok() && chmod(f.path().c_str(), 0755) == 0 &&
                    chmod(path.c_str(), geteuid() == 0 ? 0700 : 0) == 0;
         },
         "refuses the connection: Permission denied", true},
        {"FIFO",
         [](const TempFolder& f, Place* p) {
             *p = {f.path(), "wayland-fifo"};
             return mkfifo((f.path() + "/wayland-fifo").c_str(), 0600) == 0;
         },
         "is a FIFO, not a socket"},
        {"regular file",
         [](const TempFolder& f, Place* p) {
             std::ofstream(f.path() + "/wayland-file") << "not a socket";
             *p = {f.path(), "wayland-file"};
             return true;
         },
         "is a regular file, not a socket"},
        {"no socket at all",
         [](const TempFolder& f, Place* p) {
             *p = {f.path(), "wayland-none"};
             return true;
         },
         "No such file or directory"},
    };
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        ASSERT_TRUE(c.setup(folder_, &place));
        if (c.as_other_user && geteuid() == 0) {
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(access(kSetpriv, X_OK), 0) << "setpriv (util-linux) runs the program as nobody";
            ASSERT_EQ(chmod(config_.path().c_str(), 0777), 0);
        }
        const Outcome out = run_show(place.display, place.runtime_dir, config_, c.as_other_user ? nobody : nullptr);
        expect_failure_line(out, c.says);
    }
}

// Wayland's wire: a message header is the object's id, then its size in
// bytes (upper half) and its opcode (lower half).
std::string wayland_message(uint32_t object, uint16_t size, uint16_t opcode) {
    const uint32_t words[2] = {object, uint32_t(size) << 16 | opcode};
    std::string bytes(reinterpret_cast<const char*>(words), sizeof words);
    bytes.resize(size < 8 ? 8 : size, '\0');
    return bytes;
}

struct SilenceCase {
    const char* name;
    FakeAnswer answer;
    std::string bytes;
};

// Servers that accept and never give the answer the first round trip waits
// for: the program gives up on each with one line and status 1.
TEST_F(WaylandConnect, AServerThatNeverAnswersIsGivenUpOn) {
    // An event for an object that does not exist, which libwayland drops.
    const std::string unknown_event = wayland_message(0xdead, 8, 0);
    // A header announcing a message of 65,528 bytes that never comes.
    const std::string huge_header = wayland_message(1, 8, 0).replace(4, 4, std::string("\0\0\xf8\xff", 4));
    const SilenceCase cases[] = {
        {"silent", FakeAnswer::Silent, ""},
        {"a huge message's header", FakeAnswer::Once, huge_header},
        {"an event for an unknown object", FakeAnswer::Once, unknown_event},
        {"a byte every 50 ms", FakeAnswer::Drip, unknown_event},
        {"a flood of events for an unknown object", FakeAnswer::Flood, unknown_event},
    };
    for (const SilenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(folder_.path() + "/wayland-fake", c.answer, c.bytes);
        ASSERT_TRUE(server.ok());
        const Outcome out = run_show("wayland-fake", folder_.path(), config_);
        expect_failure_line(out, "did not answer within 5 seconds");
        EXPECT_GE(server.clients(), 1);
        if (c.answer != FakeAnswer::Silent) {
            EXPECT_GT(server.written(), 0);
        }
    }
}

}  // namespace
