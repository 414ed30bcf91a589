/*
 * A POSIX record lock marks the running watcher, not the file's existence: the kernel drops the
 * lock when its process ends, so a leftover file blocks nobody.
 */
#include "host/idle/watcher_lock.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write lock over the whole file.
struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file however far it grows, so the empty file can be
    // locked too.
    lock.l_len = 0;
    return lock;
}

}  // namespace

std::string watcher_lock_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return "";
    return std::string(dir) + "/quindle-idle.lock";
}

WatcherLock::WatcherLock() {
    const std::string path = watcher_lock_path();
    if (path.empty()) return;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct flock lock = whole_file(F_WRLCK);
    if (fcntl(fd, F_SETLK, &lock) == 0) {
        fd_ = fd;
        return;
    }
    struct flock probe = whole_file(F_WRLCK);
    // If the holder went away since F_SETLK failed, the probe reports F_UNLCK and holder_ stays 0.
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder_ = probe.l_pid;
    close(fd);
}

WatcherLock::~WatcherLock() {
    if (fd_ >= 0) close(fd_);
}

// Not for the process holding the lock: F_GETLK overlooks a caller's own locks, and the close()
// here would drop them.
pid_t running_watcher() {
    const std::string path = watcher_lock_path();
    if (path.empty()) return 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct flock probe = whole_file(F_WRLCK);
    const bool asked = fcntl(fd, F_GETLK, &probe) == 0;
    close(fd);
    return asked && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}
