// The program's ending signals: SIGTERM, SIGINT and SIGHUP, blocked in
// every thread from the process's start and taken by a watcher thread of
// their own, which asks the show to quit and ends the process itself when
// the show does not end in time.
#ifndef QUINDLE_PROGRAM_SIGNAL_WATCHER_H
#define QUINDLE_PROGRAM_SIGNAL_WATCHER_H

#include "platform/kits/looper.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

// The ending signals and the watcher's own wake-up, as a set.
sigset_t watched_signals();

// Takes SIGTERM, SIGINT and SIGHUP with sigwait on a thread of its own (the
// signals are blocked in every thread).  The first one asks the attached
// application to quit; if the process has not ended kSignalDeadline later
// -- blocked in a file, in a driver, in a long load -- the watcher ends it
// with status 0 itself.  The X server frees any grab with the connection.
class SignalWatcher {
public:
    // Gives the watcher's wake-up signal its default action again, for a
    // run without a watcher: the programs it starts get it so too.
    static void unblock_wake_signal();
    SignalWatcher();
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // The signal that ended the show, 0 if none.
    int signalled() const { return signalled_.load(); }

    // While it lives, a signal asks `app` to quit.
    class Attach {
    public:
        Attach(SignalWatcher& w, BApplication* app) : w_(w) { w_.set_app(app); }
        ~Attach() { w_.set_app(nullptr); }
        Attach(const Attach&) = delete;
        Attach& operator=(const Attach&) = delete;

    private:
        SignalWatcher& w_;
    };

private:
    // Makes `app` the application a signal asks to quit (none: nullptr).
    void set_app(BApplication* app);
    // The watcher thread: waits for an ending signal and acts on it.
    void run();

    std::mutex mutex_;
    std::condition_variable ended_;
    BApplication* app_ = nullptr;  // under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<int> signalled_{0};
    std::thread thread_;
};

#endif
