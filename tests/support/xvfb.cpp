#include "xvfb.h"

#include "wait.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Test servers take display numbers from this range only:
// $QUINDLE_TEST_DISPLAYS ("FIRST-LAST") when set, else 100-399, so that two
// suites on one machine can be kept apart.
constexpr int kDefaultFirstDisplay = 100;
constexpr int kDefaultLastDisplay = 399;

struct DisplayRange {
    int first, count;
};

// The range of display numbers tests may take; a malformed
// $QUINDLE_TEST_DISPLAYS ends the test program with one line.
DisplayRange display_range() {
    const char* text = std::getenv("QUINDLE_TEST_DISPLAYS");
    if (!text || !*text) return {kDefaultFirstDisplay, kDefaultLastDisplay - kDefaultFirstDisplay + 1};
    int first = -1, last = -1;
    char end = 0;
    if (std::sscanf(text, "%d-%d%c", &first, &last, &end) != 2 || first < 0 || last < first || last > 65535) {
        std::fprintf(stderr, "QUINDLE_TEST_DISPLAYS=\"%s\" is not a range of X display numbers FIRST-LAST "
                     "(0 <= FIRST <= LAST <= 65535, for example 100-399)\n", text);
        std::exit(2);
    }
    return {first, last - first + 1};
}
// The longest a starting server may take to answer (it is usually well
// under a second; a loaded machine can take many).
constexpr auto kStartBudget = std::chrono::seconds(30);

std::string lock_path(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
std::string socket_path(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

// The process id written in display n's lock file, 0 when there is none.
pid_t lock_owner(int n) {
    std::ifstream in(lock_path(n));
    long pid = 0;
    return in >> pid ? pid_t(pid) : 0;
}

// Whether display n looks free: no lock file of a live process.  A socket
// left without a lock (a server that was killed) is stale, and Xvfb itself
// takes over a lock whose process has died; when another server does hold
// the number Xvfb refuses it, and a lost race only costs a retry.
bool display_free(int n) {
    struct stat st;
    if (stat(lock_path(n).c_str(), &st) != 0) return true;
    const pid_t owner = lock_owner(n);
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

// Removes what a server killed on display n (by SIGKILL, so it could not
// clean up) left behind, when its lock file names `pid`.
void remove_leftovers(int n, pid_t pid) {
    if (lock_owner(n) != pid) return;
    unlink(socket_path(n).c_str());
    unlink(lock_path(n).c_str());
}

int display_number(const std::string& name) { return name.size() > 1 ? std::atoi(name.c_str() + 1) : -1; }

}  // namespace

void test_display_numbers(int* first, int* count) {
    const DisplayRange r = display_range();
    *first = r.first;
    *count = r.count;
}

void abandon_connection(_XDisplay* display) {
    static auto* kept = new std::vector<_XDisplay*>;  // never freed: still reachable at exit
    if (display) kept->push_back(display);
}

PrivateXServer::PrivateXServer(int width, int height, std::vector<std::string> extra) {
    std::vector<std::string> args = {"-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    start("Xvfb", args, "");
}

PrivateXServer::PrivateXServer(const std::string& program, std::vector<std::string> args, const std::string& host) {
    args.insert(args.end(), {"-nolisten", "tcp", "-noreset"});
    start(program, args, host);
}

void PrivateXServer::start(const std::string& program, const std::vector<std::string>& args,
                           const std::string& host) {
    // Spread concurrent tests over the range.
    const DisplayRange range = display_range();
    int offset = int((unsigned(getpid()) * 7u) % unsigned(range.count));
    for (int attempt = 0; attempt < range.count && pid_ < 0; ++attempt, offset = (offset + 1) % range.count) {
        const int n = range.first + offset;
        if (!display_free(n)) continue;
        std::string dpy = ":" + std::to_string(n);
        std::vector<std::string> argv_text = {program, dpy};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        pid_t pid = fork();
        if (pid == 0) {
            // The server is the system's, not under test: none of the
            // sanitizer run's preloads.
            unsetenv("LD_PRELOAD");
            if (!host.empty()) setenv("DISPLAY", host.c_str(), 1);
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::vector<char*> argv;
            for (auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
        if (pid < 0) return;
        // Wait for it to answer, or for it to give up on the number.
        const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
        while (std::chrono::steady_clock::now() < deadline) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            if (Display* d = XOpenDisplay(dpy.c_str())) {
                XCloseDisplay(d);
                pid_ = pid;
                name_ = dpy;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            remove_leftovers(n, pid);
        }
    }
}

void PrivateXServer::kill_now() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        remove_leftovers(display_number(name_), pid_);
        pid_ = -1;
        frozen_ = false;
    }
}

void PrivateXServer::freeze() {
    if (pid_ > 0 && !frozen_) frozen_ = ::kill(pid_, SIGSTOP) == 0;
}

void PrivateXServer::resume() {
    if (pid_ > 0 && frozen_) {
        ::kill(pid_, SIGCONT);
        frozen_ = false;
    }
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        resume();
        ::kill(pid_, SIGTERM);
        if (wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(2),
                       std::chrono::milliseconds(20))) {
            pid_ = -1;
            return;
        }
        kill_now();
    }
}
