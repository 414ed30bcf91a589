#include "program/signal_watcher.h"

#include "platform/kits/message.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The signals that end the show, and the watcher's own wake-up.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kWakeSignal = SIGUSR1;
// How long the show has to end by itself after an ending signal before the
// watcher ends the process (a clean end usually takes 10-30 ms): the whole
// end stays within 100 ms even when the machine is busy.
constexpr auto kSignalDeadline = std::chrono::milliseconds(40);
// The exit status of a process a signal ended.
constexpr int kSignalledStatus = 0;

// Blocks the watched signals for the whole process before anything else of
// it runs: the executable's pre-initialisers run before any shared library's
// or static object's initialiser, so no thread (Mesa's, GTK's, Xlib's) can
// ever start with them open.  Only the dynamic loader's own work comes
// before this.
void block_signals_at_start(int, char**, char**) {
    sigset_t set = watched_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}
__attribute__((section(".preinit_array"), used)) void (*const kBlockSignalsAtStart)(int, char**, char**) =
    block_signals_at_start;

// Flushes standard output unless another thread holds it (a stuck write
// must not hold up the exit), then ends the process with `status` at once:
// the system call itself, as a sanitizer's _exit would first check the
// whole heap of a show caught mid-frame.
[[noreturn]] void exit_now(int status) {
    for (FILE* f : {stdout, stderr}) {
        if (ftrylockfile(f) == 0) {
            fflush_unlocked(f);
            funlockfile(f);
        }
    }
    syscall(SYS_exit_group, status);
    _exit(status);
}

}  // namespace

sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    sigaddset(&set, kWakeSignal);
    return set;
}

void SignalWatcher::unblock_wake_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kWakeSignal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher() : thread_([this] { run(); }) {}

SignalWatcher::~SignalWatcher() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_.store(true);
        app_ = nullptr;
    }
    ended_.notify_all();
    pthread_kill(thread_.native_handle(), kWakeSignal);
    thread_.join();
}

void SignalWatcher::set_app(BApplication* app) {
    std::lock_guard<std::mutex> g(mutex_);
    app_ = app;
}

void SignalWatcher::run() {
    const sigset_t set = watched_signals();
    int sig = 0;
    while (!stop_.load()) {
        if (sigwait(&set, &sig) != 0 || sig == kWakeSignal) continue;
        break;
    }
    if (stop_.load()) return;
    std::unique_lock<std::mutex> g(mutex_);
    signalled_.store(sig);
    // With no application yet there is nothing to end cleanly.
    if (!app_) exit_now(kSignalledStatus);
    app_->PostMessage(B_QUIT_REQUESTED);
    if (!ended_.wait_for(g, kSignalDeadline, [this] { return stop_.load(); })) exit_now(kSignalledStatus);
}
