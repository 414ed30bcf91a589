// The one running idle watcher of a user's session: it holds a write lock
// on $XDG_RUNTIME_DIR/quindle-idle.lock while it runs, so that a second
// one refuses to start and the settings panel can find the running one
// (the lock's holder) to end it.
#ifndef QUINDLE_HOST_IDLE_WATCHER_LOCK_H
#define QUINDLE_HOST_IDLE_WATCHER_LOCK_H

#include <string>
#include <sys/types.h>

// The lock file's path, "" when $XDG_RUNTIME_DIR is unset or not absolute.
std::string watcher_lock_path();

class WatcherLock {
public:
    // Takes the lock; held() tells whether it did, holder() then names the
    // watcher that holds it instead (0: the file could not be used).
    WatcherLock();
    // Gives the lock back (closing the file).
    ~WatcherLock();
    WatcherLock(const WatcherLock&) = delete;
    WatcherLock& operator=(const WatcherLock&) = delete;

    bool held() const { return fd_ >= 0; }
    pid_t holder() const { return holder_; }

private:
    int fd_ = -1;
    pid_t holder_ = 0;
};

// The pid of the running watcher (the lock's holder), 0 when none runs.
pid_t running_watcher();

#endif
