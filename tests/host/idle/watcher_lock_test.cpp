// The running watcher's lock, in process: the panel's probe finds the
// process that holds it, and nothing else that stands at the lock's path
// (a FIFO nobody writes to, a folder, a link) passes for a watcher or
// keeps the probe waiting.
#include <gtest/gtest.h>

#include "settings/watcher_lock.h"
#include "process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A runtime folder of the test's own as $XDG_RUNTIME_DIR.
class WatcherLockProbe : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quindle-lock-probe.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ASSERT_EQ(watcher_lock_path(), dir_ + "/quindle-idle.lock");
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

// Another process holding the lock (as a running watcher does) until the
// object ends.
class Holder {
public:
    Holder() {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(done[1]);
            WatcherLock lock;
            const char held = lock.held() ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            char end;
            (void)!read(done[0], &end, 1);  // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        end_ = done[1];
        char held = 0;
        held_ = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~Holder() {
        if (end_ >= 0) close(end_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    bool held_ = false;
};

// The probe, in a child ended by SIGALRM should it block: its answer is
// the exit status (1 for a watcher found, 0 for none).
ChildRun probe() {
    return run_in_child([] { return running_watcher() != 0 ? 1 : 0; });
}

TEST_F(WatcherLockProbe, OnlyAHeldLockIsAWatcherAndTheProbeNeverBlocks) {
    const std::string path = watcher_lock_path();
    struct Case {
        const char* name;
        void (*make)(const std::string& at);
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}},
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }},
        {"a file nobody locks", [](const std::string& at) { std::ofstream(at) << ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(path, ec);
        c.make(path);
        const ChildRun run = probe();
        ASSERT_TRUE(WIFEXITED(run.status)) << "the probe was ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << "found a watcher that is none";
    }

    // A watcher's lock is found; a link to it at the path is not followed.
    fs::remove_all(path);
    Holder holder;
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(running_watcher(), holder.pid());
    const std::string moved = dir_ + "/moved.lock";
    fs::rename(path, moved);
    fs::create_symlink(moved, path);
    EXPECT_EQ(running_watcher(), 0);
}

}  // namespace
