// The one running idle watcher of a user's session: it holds a write lock
// on $XDG_RUNTIME_DIR/quindle-idle.lock while it runs, so that a second
// one refuses to start and the settings panel can find the running one
// (the lock's holder) to end it.  A watcher that cannot have the lock (no
// usable runtime folder, or something other than this user's regular file
// at the lock's path) does not run either: two watchers would start two
// shows at once.
#ifndef QUINDLE_SETTINGS_WATCHER_LOCK_H
#define QUINDLE_SETTINGS_WATCHER_LOCK_H

#include <string>
#include <sys/types.h>

// The lock file's path, "" when $XDG_RUNTIME_DIR is unset or not absolute.
std::string watcher_lock_path();

class WatcherLock {
public:
    // Takes the lock; held() tells whether it did.  When it did not,
    // holder() names the watcher that holds it instead, or (0) problem()
    // says in one line why the lock could not be had.
    WatcherLock();
    // Gives the lock back (closing the file).
    ~WatcherLock();
    WatcherLock(const WatcherLock&) = delete;
    WatcherLock& operator=(const WatcherLock&) = delete;

    bool held() const { return fd_ >= 0; }
    pid_t holder() const { return holder_; }
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    pid_t holder_ = 0;
    std::string problem_;
};

// The pid of the running watcher (the lock's holder), 0 when none runs.
pid_t running_watcher();

#endif
