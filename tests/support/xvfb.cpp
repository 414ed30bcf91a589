#include "xvfb.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Claims a display number by creating its lock file name's neighbour; Xvfb
// itself refuses a number in use, so a lost race only costs a retry.
bool display_free(int n) {
    char lock[64], sock[64];
    std::snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
    std::snprintf(sock, sizeof sock, "/tmp/.X11-unix/X%d", n);
    struct stat st;
    return stat(lock, &st) != 0 && stat(sock, &st) != 0;
}
}  // namespace

PrivateXServer::PrivateXServer(int width, int height, std::vector<std::string> extra) {
    // Spread concurrent tests over different numbers.
    int n = 200 + (getpid() % 500) * 3;
    for (int attempt = 0; attempt < 20 && pid_ < 0; ++attempt, n += 1) {
        if (!display_free(n)) continue;
        std::string dpy = ":" + std::to_string(n);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args = {"Xvfb", dpy, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_t pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (pid < 0) return;
        // Wait up to 10 s for it to answer, or for it to give up on the number.
        for (int i = 0; i < 200; ++i) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) { pid = -1; break; }
            if (Display* d = XOpenDisplay(dpy.c_str())) {
                XCloseDisplay(d);
                pid_ = pid;
                name_ = dpy;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

void PrivateXServer::kill_now() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) { pid_ = -1; return; }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill_now();
    }
}
