#include "session_bus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the daemon may take to say its address, and the bus's services
// to end after a SIGTERM, on a busy machine.
constexpr auto kStartBudget = std::chrono::seconds(30);
constexpr auto kEndBudget = std::chrono::seconds(30);

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::string& display) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own holds the daemon and every service
        // it starts; none of the sanitizer run's preloads.
        setsid();
        unsetenv("LD_PRELOAD");
        setenv("DISPLAY", display.c_str(), 1);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 2);
        }
        dup2(out[1], 1);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
               "--address=unix:tmpdir=/tmp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    pid_ = pid;
    // The address is the daemon's first line.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    close(out[0]);
    if (line.find('\n') != std::string::npos) address_ = line.substr(0, line.find('\n'));
}

bool PrivateSessionBus::anything_running() const { return pid_ > 0 && (kill(-pid_, 0) == 0 || errno != ESRCH); }

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // The services the bus started are no children of ours: wait for the
    // group to empty.
    const auto deadline = std::chrono::steady_clock::now() + kEndBudget;
    while (anything_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (anything_running()) kill(-pid_, SIGKILL);
}
