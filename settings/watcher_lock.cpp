#include "settings/watcher_lock.h"

#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "settings/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLockName = "quindle-idle.lock";

// The write lock over the whole file.
struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// Why what has mode `mode` cannot be the lock: it is not a regular file.
std::string not_regular(mode_t mode) {
    const char* kind = S_ISLNK(mode)    ? _("a symbolic link")
                       : S_ISDIR(mode)  ? _("a folder")
                       : S_ISFIFO(mode) ? _("a FIFO")
                       : S_ISSOCK(mode) ? _("a socket")
                                        : _("a device");
    return with_values(_("it is {1}, not a regular file"), {kind});
}

// Opens the lock file at `path` (made when missing): only this user's
// regular file is opened, never through a link, and a FIFO or device put
// there between the look and the open is opened without waiting and
// refused; the descriptor, else -1 with *why saying what is there instead.
int open_lock_file(const std::string& path, std::string* why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = not_regular(st.st_mode);
        return -1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int err = errno;
        // Replaced by a link or folder since the look.
        if ((err == ELOOP || err == EISDIR) && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            *why = not_regular(st.st_mode);
        else
            *why = std::strerror(err);
        return -1;
    }
    std::string owner;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = not_regular(st.st_mode);
    } else if (owned_by_another_user(st, &owner)) {
        *why = with_values(_("it belongs to {1}, expected you or root"), {owner});
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace

std::string watcher_lock_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return "";
    return std::string(dir) + "/" + kLockName;
}

WatcherLock::WatcherLock() {
    const std::string path = watcher_lock_path();
    if (path.empty()) {
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        problem_ = !dir || !*dir
                       ? _("$XDG_RUNTIME_DIR is not set (expected the session's runtime folder, which holds the "
                           "watcher's lock): quindle --idle does not start, so that two watchers never run")
                       : with_values(_("$XDG_RUNTIME_DIR is \"{1}\", not an absolute path (expected the session's "
                                       "runtime folder, which holds the watcher's lock): quindle --idle does not "
                                       "start, so that two watchers never run"),
                                     {printable(dir)});
        return;
    }
    std::string why;
    const int fd = open_lock_file(path, &why);
    if (fd >= 0) {
        struct flock lock = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            fd_ = fd;
            return;
        }
        const int err = errno;
        struct flock probe = whole_file(F_WRLCK);
        if ((err == EAGAIN || err == EACCES) && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            holder_ = probe.l_pid;
        else
            why = std::strerror(err);
        close(fd);
        if (holder_ > 0) return;
    }
    problem_ = with_values(_("cannot take the watcher's lock \"{1}\": {2}; quindle --idle does not start, so that "
                             "two watchers never run"),
                           {printable(path), why});
}

WatcherLock::~WatcherLock() {
    if (fd_ >= 0) close(fd_);
}

pid_t running_watcher() {
    const std::string path = watcher_lock_path();
    if (path.empty()) return 0;
    // Never blocking: a FIFO at the path must not hang the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st {};
    struct flock probe = whole_file(F_WRLCK);
    const bool asked = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_GETLK, &probe) == 0;
    close(fd);
    return asked && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}
