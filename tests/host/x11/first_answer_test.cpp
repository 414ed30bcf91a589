// The program's first contact with an X server that accepts the connection
// and then never gives a usable answer (silent, a byte at a time, a flood):
// one line and status 1 within the program's bound, before Xlib is given
// the display.  The servers are the test's own, on a display number of the
// test servers' range that it locks as an X server would.
#include <gtest/gtest.h>

#include "child.h"
#include "fake_server.h"
#include "terminal_text.h"
#include "xvfb.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The program gives up after 5 s; this is for a machine busy twice over.
constexpr auto kEndBudget = 60s;

// A display number held by its lock file, as X servers hold theirs, for as
// long as the object lives.
class DisplayLock {
public:
    DisplayLock() {
        ::mkdir("/tmp/.X11-unix", 01777);
        int first = 0, count = 0;
        test_display_numbers(&first, &count);
        for (int i = 0; i < count && number_ < 0; ++i) {
            const int n = first + (int(getpid()) + i) % count;
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            char text[16];
            const int len = std::snprintf(text, sizeof text, "%10d\n", int(getpid()));
            const bool written = ::write(fd, text, size_t(len)) == len;
            ::close(fd);
            if (!written) {
                ::unlink(lock.c_str());
                continue;
            }
            number_ = n;
            lock_ = lock;
        }
    }
    ~DisplayLock() {
        if (number_ >= 0) ::unlink(lock_.c_str());
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
    int number() const { return number_; }
    std::string socket_path() const { return "/tmp/.X11-unix/X" + std::to_string(number_); }

private:
    int number_ = -1;
    std::string lock_;
};

// The head of a successful connection reply with `units` 4-byte units after it.
std::string reply_head(uint16_t units) {
    unsigned char head[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const uint16_t major = 11;
    std::memcpy(head + 2, &major, 2);
    std::memcpy(head + 6, &units, 2);
    return std::string(reinterpret_cast<const char*>(head), sizeof head);
}

struct Case {
    const char* name;
    FakeAnswer answer;
    std::string bytes;
    const char* says;
};

// Each mode opens the display its own way (--config only checks that it
// can); each gives up on the server the same way.
TEST(XFirstAnswer, AServerThatNeverAnswersIsGivenUpOn) {
    const Case cases[] = {
        {"silent", FakeAnswer::Silent, "", "did not answer within 5 seconds"},
        // A reply announcing 4 KiB that comes at 20 bytes a second.
        {"a byte every 50 ms", FakeAnswer::Drip, reply_head(1024) + std::string(4096, '\0'),
         "did not answer within 5 seconds"},
        // Whole replies, one after another without end.
        {"a flood", FakeAnswer::Flood, reply_head(2) + std::string(8, '\0'), "sent something other than an answer"},
    };
    char config[] = "/tmp/quindle-xanswer-XXXXXX";
    ASSERT_NE(mkdtemp(config), nullptr);
    for (const Case& c : cases) {
        for (const char* mode : {"--fullscreen", "--window", "--root", "--config"}) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            DisplayLock display;
            ASSERT_GE(display.number(), 0) << "no free display number";
            FakeServer server(display.socket_path(), c.answer, c.bytes);
            ASSERT_TRUE(server.ok());
            Child q(quindle_program(), {mode},
                    {{"DISPLAY", ":" + std::to_string(display.number())},
                     {"WAYLAND_DISPLAY", ""},
                     {"XDG_CONFIG_HOME", config}});
            ASSERT_TRUE(q.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kEndBudget)))
                << "still waiting after " << kEndBudget.count() << " s";
            EXPECT_EQ(q.status(), 1) << q.err();
            EXPECT_EQ(one_clean_line(q.err()), "") << q.err();
            EXPECT_NE(q.err().find(c.says), std::string::npos) << q.err();
            EXPECT_GE(server.clients(), 1);
        }
    }
    rmdir(config);
}

}  // namespace
