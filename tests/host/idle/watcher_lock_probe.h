// Test support: who holds the idle watcher's lock file.
#ifndef QUINDLE_TESTS_HOST_IDLE_WATCHER_LOCK_PROBE_H
#define QUINDLE_TESTS_HOST_IDLE_WATCHER_LOCK_PROBE_H

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// The pid holding a write lock on the file at `path`, 0 when nobody does.
inline pid_t lock_holder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool asked = fcntl(fd, F_GETLK, &probe) == 0;
    close(fd);
    return asked && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}

#endif
